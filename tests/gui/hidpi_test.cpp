// The window at a device pixel ratio of 2 (QT_SCALE_FACTOR=2): text
// drawn at the screen's resolution, not a 1x image scaled up, the view's
// geometry in the same logical pixels as at 1x, and the window on its screen.
#include <QPushButton>
#include <QScreen>

#include "platform/qt/QtGraphics.h"

#include "PrivateHome.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

class HiDpiTest : public WindowTest {};

// Aligned 2 x 2 blocks of an image that are not one colour: none in a 1x
// image scaled up by 2.
int MixedBlocks(const QImage& image, const QRect& area) {
  int mixed = 0;
  for (int y = area.top(); y + 1 <= area.bottom(); y += 2)
    for (int x = area.left(); x + 1 <= area.right(); x += 2) {
      const QRgb c = image.pixel(x, y);
      if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c || image.pixel(x + 1, y + 1) != c) ++mixed;
    }
  return mixed;
}

TEST_F(HiDpiTest, TextIsDrawnAtTheDevicePixelRatio) {
  ASSERT_EQ(form->devicePixelRatioF(), 2.0);
  Load({"ASCII \x93\xfa\x96\x7b\x8c\xea", "second line"});
  const QImage view = View();
  ASSERT_EQ(view.size(), form->PaintBox1->size() * 2);
  // The first line's text, in device pixels, away from the caret and its guide.
  const int lineHeight = Ed().LineHeight();
  const QRect text(2 * 8, 2 * 1, 2 * 80, 2 * lineHeight - 2);
  const QImage scaledUp =
      view.scaled(view.size() / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation).scaled(view.size());
  EXPECT_EQ(MixedBlocks(scaledUp, text), 0);  // what a 1x rendering scaled up looks like
  EXPECT_GT(MixedBlocks(view, text), 50) << "the text is a 1x image scaled up";
  // Geometry stays in logical pixels: the caret at the end of the line, 12
  // cells in, is where it is at 1x.
  form->FormKeyDown(VkEnd, TShiftState());
  form->PaintBox1->repaint();
  EXPECT_EQ(form->CaretPoint().x(), 1 + 12 * QFontMetrics(ToQFont(WindowFont())).horizontalAdvance('a'));
}

TEST_F(HiDpiTest, TheWindowStaysOnItsScreen) {
  const QRect room = form->screen()->availableGeometry();
  ASSERT_LT(room.width(), 234 + 614) << "the screen is large enough for the stored place: the case tests nothing";
  const QRect window = form->geometry();
  EXPECT_TRUE(room.contains(window.topLeft()));
  // As much of it as the screen holds: all, or all the window's least size.
  const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
  EXPECT_LE(window.right(), std::max(room.right(), room.left() + least.width() - 1));
  EXPECT_LE(window.bottom(), std::max(room.bottom(), room.top() + least.height() - 1));
}

// The open dialog fits on the screen, which at this scale holds fewer logical
// pixels than its usual size, with its buttons inside it.
TEST_F(HiDpiTest, TheOpenDialogFitsOnTheScreen) {
  const QRect room = form->screen()->availableGeometry();
  QRect dialog, open;
  AnswerOpenDialog([&] { form->Open1->trigger(); },
                   [&](QDialog& d) {
                     dialog = d.frameGeometry();
                     if (auto* button = d.findChild<QPushButton*>("openButton")) open = button->geometry();
                     d.reject();
                   });
  ASSERT_LT(room.height(), 420) << "the screen holds the dialog's usual size: the case tests nothing";
  EXPECT_TRUE(room.contains(dialog)) << "dialog " << dialog.width() << "x" << dialog.height() << " on a screen of "
                                     << room.width() << "x" << room.height();
  EXPECT_TRUE(QRect(QPoint(0, 0), dialog.size()).contains(open));
}

// At this ratio a single line of many MiB (TABs, double-byte characters, one
// with a TAB as its trail byte) shows its head, its caret and its selection
// exactly as a short line of the same first bytes does, and End, Home and
// typing report the columns of the whole line.
TEST_F(HiDpiTest, ALongLinePaintsItsHeadAsAShortLineDoes) {
  std::string unit = "a\t\x93\xfa\x81\t";  // a, TAB, a character, a character whose trail is a TAB
  std::string longLine;
  while (longLine.size() < (std::size_t{16} << 20)) longLine += unit;
  const std::string shortLine = longLine.substr(0, 600);
  struct Seen {
    QImage view;
    QString status;
    QPoint caret;
  };
  auto look = [&] {
    form->PaintBox1->repaint();
    return Seen{View(), Status(), form->CaretPoint()};
  };
  auto walk = [&](const std::string& line) {
    std::vector<Seen> seen;
    Load({line});
    seen.push_back(look());
    for (int i = 0; i < 9; ++i) {
      form->FormKeyDown(VkRight, TShiftState());
      seen.push_back(look());
    }
    for (int i = 0; i < 7; ++i) {
      form->FormKeyDown(VkRight, ssShift);
      seen.push_back(look());
    }
    form->FormKeyDown(VkLeft, TShiftState());
    form->FormKeyPress('Z');
    seen.push_back(look());
    return seen;
  };
  const std::vector<Seen> asShort = walk(shortLine), asLong = walk(longLine);
  ASSERT_EQ(asShort.size(), asLong.size());
  for (std::size_t i = 0; i < asShort.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asLong[i].status, asShort[i].status);
    EXPECT_EQ(asLong[i].caret, asShort[i].caret);
    EXPECT_TRUE(asLong[i].view == asShort[i].view) << "the long line's head is painted otherwise";
  }
  // End and Home on the whole line; typing at its end.
  form->FormKeyDown(VkEnd, TShiftState());
  EXPECT_EQ(Status(), QString::asprintf("Row:1 Col:%d", static_cast<int>(longLine.size()) + 2));
  EXPECT_GE(form->CaretPoint().x(), form->PaintBox1->width()) << "the caret at the end is drawn inside the view";
  form->FormKeyPress('Q');
  EXPECT_EQ(Status(), QString::asprintf("Row:1 Col:%d", static_cast<int>(longLine.size()) + 3));
  EXPECT_EQ(Ed().Line(0).size(), longLine.size() + 2);
  form->FormKeyDown(VkHome, TShiftState());
  EXPECT_EQ(Status(), QStringLiteral("Row:1 Col:1"));
  EXPECT_EQ(form->CaretPoint(), asShort[0].caret);
  Load({""});
}

}  // namespace
}  // namespace dbcs::testing

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  ::testing::InitGoogleTest(&argc, argv);
  dbcs::testing::PrivateHome home;
  QApplication app(argc, argv);
  dbcs::PinWindowFontFamily();
  return RUN_ALL_TESTS();
}
