// What the window shows on a desktop: its icon, the glyphs of every
// double-byte page, one cell per byte, the pre-edit of an input method and a
// device pixel ratio above 1.
#include <QDir>
#include <QFontInfo>
#include <QIcon>
#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <QRawFont>
#include <algorithm>
#include <QTemporaryDir>

#include "WindowTestSupport.h"
#include "platform/qt/CodePageText.h"

namespace dbcs::testing {
namespace {

class DesktopTest : public WindowTest {};

QImage IconImage(const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(DesktopTest, WindowIconIsTheInstalledOneElseTheBuiltInCopy) {
  const QImage builtIn = IconImage(QIcon(":/dbcsedit.svg"));
  ASSERT_FALSE(builtIn.isNull()) << "the built-in icon does not load";
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  form.reset();  // one window at a time: each makes the one global engine

  QTemporaryDir icons;
  QIcon::setThemeSearchPaths({icons.path()});
  QIcon::setThemeName("hicolor");
  {
    TForm1 bare;
    EXPECT_EQ(IconImage(bare.windowIcon()), builtIn) << "nothing installed";
  }
  // An installed icon, drawn differently from the built-in one.
  QDir(icons.path()).mkpath("hicolor/scalable/apps");
  QFile index(icons.path() + "/hicolor/index.theme");
  ASSERT_TRUE(index.open(QIODevice::WriteOnly));
  index.write("[Icon Theme]\nName=hicolor\nDirectories=scalable/apps\n\n"
              "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=8\nMaxSize=512\n");
  index.close();
  QFile svg(icons.path() + "/hicolor/scalable/apps/dbcsedit.svg");
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
            "<rect width=\"64\" height=\"64\" fill=\"#ff0000\"/></svg>");
  svg.close();
  {
    TForm1 installed;
    const QImage image = IconImage(installed.windowIcon());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(16, 16), qRgb(255, 0, 0));
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
}

// Every double-byte page draws its characters from its own faces (no box for
// a missing glyph), one cell per byte: a single byte, the mark of a byte that
// does not decode, and a double-byte character twice as wide.
TEST_F(DesktopTest, EachDoubleBytePageHasItsGlyphsOnTheCellGrid) {
  for (int page : {932, 936, 949, 950}) {
    SCOPED_TRACE("code page " + std::to_string(page));
    CodePageScope scope(page);
    const QFont font = ToQFont(WindowFont());
    std::vector<QRawFont> faces;
    for (const QString& family : font.families()) {
      QFont one(family);
      one.setPixelSize(font.pixelSize());
      faces.push_back(QRawFont::fromFont(one));
      EXPECT_EQ(QFontInfo(one).family().isEmpty(), false);
    }
    ASSERT_FALSE(faces.empty());
    QtBitmap bitmap;
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font() = WindowFont();
    const int half = canvas.TextWidth("A");
    ASSERT_GT(half, 0);
    EXPECT_EQ(canvas.TextWidth("\xFF"), half) << "the mark of an undecodable byte";
    EXPECT_EQ(canvas.TextWidth(std::string("\x01", 1)), half) << "the mark of a control byte";
    int checked = 0, missing = 0, wrongWidth = 0;
    std::string firstMissing, firstWrong;
    const CodePageInfo& cp = ActiveCodePage();
    // A sample across the whole table: every 7th trail byte of every lead byte.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      if (!cp.Lead[lead]) continue;
      for (unsigned trail = 0x40; trail <= 0xFE; trail += 7) {
        const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
        const QString text = ToUnicode(bytes);
        if (text.size() != 1 || text[0] == QChar(0xFFFD)) continue;  // not a character of the page
        // Letters with diacritics, Greek, Cyrillic, punctuation and currency take their
        // face's own width; user-defined characters have no glyph anywhere.
        const char16_t u = text[0].unicode();
        if ((u >= 0x80 && u < 0x500) || (u >= 0x2000 && u < 0x20D0) || (u >= 0xE000 && u < 0xF900)) continue;
        ++checked;
        const bool drawn = std::any_of(faces.begin(), faces.end(),
                                       [&](const QRawFont& f) { return f.supportsCharacter(text[0]); });
        if (!drawn && missing++ == 0) firstMissing = text.toStdString();
        if (canvas.TextWidth(bytes) != 2 * half && wrongWidth++ == 0) firstWrong = text.toStdString();
      }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(missing, 0) << "first without a glyph: " << firstMissing;
    EXPECT_EQ(wrongWidth, 0) << "first not two cells wide: " << firstWrong;
  }
}

// Pre-edit text in the input method's formats: the segment being converted
// stands out, the rest is underlined, and its cursor is where it says.
TEST_F(DesktopTest, PreeditShowsTheInputMethodsSegmentsAndCursor) {
  Load({""});
  const QColor converting(0, 0, 255);
  QTextCharFormat segment;
  segment.setBackground(converting);
  segment.setForeground(Qt::white);
  auto compose = [&](int cursor) {
    QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::TextFormat, 0, 2, segment},
        {QInputMethodEvent::Cursor, cursor, 1, {}},
    };
    QInputMethodEvent event(QString::fromUtf8("にほんご"), attributes);
    QApplication::sendEvent(form.get(), &event);
    return View();
  };
  const int full = 2 * QFontMetrics(ToQFont(WindowFont())).horizontalAdvance('a');
  const QPoint at = form->CaretPoint() - QPoint(1, 1);
  const int height = QFontMetrics(ToQFont(WindowFont())).height();
  auto count = [&](const QImage& image, const QRect& area, const std::function<bool(QColor)>& is) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += is(image.pixelColor(x, y));
    return n;
  };
  auto isConverting = [&](QColor c) { return c == converting; };
  auto isDark = [](QColor c) { return c.lightness() < 80; };

  const QImage cursorInside = compose(1);
  const QRect first(at.x(), at.y(), 2 * full, height), rest(at.x() + 2 * full, at.y(), 2 * full, height);
  EXPECT_GT(count(cursorInside, first, isConverting), full * height / 2) << "the converted segment stands out";
  EXPECT_EQ(count(cursorInside, rest, isConverting), 0);
  EXPECT_GT(count(cursorInside, QRect(at.x(), at.y() + height - 2, 4 * full, 2), isDark), full) << "underlined";
  // The cursor: a line after the first character, or after the third.
  const QImage cursorLater = compose(3);
  auto changed = [&](int x) {
    int n = 0;
    for (int y = at.y() + 1; y < at.y() + height - 1; ++y)
      for (int dx = -1; dx <= 1; ++dx) n += cursorInside.pixel(x + dx, y) != cursorLater.pixel(x + dx, y);
    return n;
  };
  EXPECT_GE(changed(at.x() + full), height - 4);
  EXPECT_GE(changed(at.x() + 3 * full), height - 4);
  EXPECT_EQ(changed(at.x() + 2 * full), 0);

  // Ranges outside the text are kept to it.
  for (auto [start, length] : {std::pair{-5, 1000}, {3, 1000}, {99, 2}, {2, -7}}) {
    QList<QInputMethodEvent::Attribute> odd{{QInputMethodEvent::TextFormat, start, length, segment},
                                            {QInputMethodEvent::Cursor, start + length, 1, {}}};
    QInputMethodEvent event(QString::fromUtf8("にほんご"), odd);
    QApplication::sendEvent(form.get(), &event);
    View();
  }
  EXPECT_EQ(LinesOf(Ed()), std::vector<std::string>{""});
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// The pre-edit cursor as a stock text field takes the same events: where the
// input method puts it (its length 1), and at a length of 0 too, where the
// stock field hides its cursor but still answers its place; the candidate
// window goes there. The view draws it only at a non-zero length, as the
// stock field does.
TEST_F(DesktopTest, PreeditCursorIsWhereAStockTextFieldPutsIt) {
  Load({""});
  QLineEdit stock;
  stock.setFont(ToQFont(WindowFont()));
  stock.show();
  const QString text = QString::fromUtf8("にほんご");
  const auto send = [&](QWidget* to, int cursor, int length) {
    QInputMethodEvent event(text, {{QInputMethodEvent::Cursor, cursor, length, {}}});
    QApplication::sendEvent(to, &event);
    return to->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
  };
  for (int length : {1, 0}) {
    const int stockStart = send(&stock, 0, length);
    const int viewStart = send(form.get(), 0, length);
    View();
    EXPECT_EQ(viewStart, form->PanelBack->mapTo(form.get(), form->CaretPoint()).x()) << "at the caret";
    for (int cursor = 1; cursor <= text.size(); ++cursor) {
      const int stockAt = send(&stock, cursor, length) - stockStart;
      const int viewAt = send(form.get(), cursor, length) - viewStart;
      EXPECT_GT(stockAt, 0);
      EXPECT_EQ(viewAt, stockAt) << "cursor " << cursor << ", length " << length;
    }
  }
  // Drawn only when shown: at a length of 0 no cursor line moves with it.
  send(form.get(), 1, 0);
  const QImage hiddenAt1 = View();
  send(form.get(), 3, 0);
  EXPECT_EQ(View(), hiddenAt1);
  send(form.get(), 3, 1);
  EXPECT_NE(View(), hiddenAt1);
}

}  // namespace
}  // namespace dbcs::testing
