// The window's view as painted on screen: slot geometry, the current-line
// underline, the guide and caret bar, the selection, the fill below the text,
// tab widths, and the status text that follows each paint.
#include <QStatusBar>

#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

class PaintTest : public WindowTest {
 protected:
  int LineHeight() { return Ed().LineHeight(); }
  int HalfWidth() { return QFontMetrics(ToQFont(WindowFont())).horizontalAdvance('a'); }
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), silver = qRgb(192, 192, 192);
};

TEST_F(PaintTest, LayoutMatchesTheStoredForm) {
  EXPECT_EQ(form->windowTitle(), "Form1");
  EXPECT_EQ(form->PaintBox1->size(), QSize(596, 340));
  EXPECT_EQ(form->PaintBox1->pos(), QPoint(1, 1));
  EXPECT_EQ(form->ScrollV->Widget()->width(), 16);
  EXPECT_EQ(form->ScrollH->Widget()->height(), 16);
  EXPECT_EQ(form->ScrollH->Widget()->width(), 596);
  EXPECT_EQ(form->StatusBar1->height(), 19);
  EXPECT_EQ(form->centralWidget()->size(), QSize(614, 358));
  EXPECT_TRUE(form->PaintBox1->testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_FALSE(form->autoFillBackground());
  EXPECT_FALSE(form->PanelBack->autoFillBackground());
  // The vertical bar as the layout leaves it until the first key or open.
  EXPECT_EQ(form->ScrollV->Max(), 100);
  EXPECT_EQ(form->ScrollV->Position(), 0);
  EXPECT_EQ(form->ScrollV->PageSize(), 0);
  const QList<QAction*> items = form->File1->actions();
  ASSERT_EQ(items.size(), 9);
  QStringList captions;
  for (QAction* a : items) captions << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : "(off)"));
  EXPECT_EQ(captions.join(' '), "Open Reopen(off) - Save(off) Save As(off) - Close(off) - Exit(off)");
  EXPECT_EQ(form->Open1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(PaintTest, LineHeightIsTheTextHeightPlusTheMargins) {
  Status();  // a paint gives the line bitmap the window's font
  EXPECT_EQ(LineHeight(), QFontMetrics(ToQFont(WindowFont())).height() + 2 * LineMargin);
}

TEST_F(PaintTest, SlotsUnderlineGuideAndCaretBar) {
  Load({"abc", "defgh", "ij"});
  form->FormKeyDown(VkDown, TShiftState());  // caret to (1, 1)
  form->FormKeyDown(VkRight, TShiftState());
  form->FormKeyDown(VkRight, TShiftState());  // (1, 3)
  const QImage view = View();
  const int lh = LineHeight(), x = 2 * HalfWidth();
  // The underline is the caret slot's last pixel row only, right across the view.
  for (int px : {x + 1, 100, 595}) {
    EXPECT_EQ(view.pixel(px, 2 * lh - 1), silver) << px;
    EXPECT_EQ(view.pixel(px, lh - 1), white) << px;
    EXPECT_EQ(view.pixel(px, 3 * lh - 1), white) << px;
  }
  // The caret bar fills the caret slot's height; the guide runs the rest of the view.
  for (int y = lh; y < 2 * lh; ++y) EXPECT_EQ(view.pixel(x, y), black) << y;
  for (int y : {0, lh - 1, 2 * lh, 3 * lh, 339}) EXPECT_EQ(view.pixel(x, y), silver) << y;
  // Text lies between the margins of its slot.
  bool ink = false;
  for (int y = 0; y < lh; ++y)
    for (int px = 0; px < 3 * HalfWidth(); ++px) {
      const bool dark = qGray(view.pixel(px, y)) < 128;
      if (y < LineMargin || y >= lh - LineMargin + 1) {
        EXPECT_FALSE(dark) << px << "," << y;
      }
      ink = ink || dark;
    }
  EXPECT_TRUE(ink);
  EXPECT_EQ(form->CaretPoint(), QPoint(x + 1, lh + LineMargin + 1));
}

TEST_F(PaintTest, FillBelowTheLastLineIsWhite) {
  Load({"a", "b"});
  const QImage view = View();
  const int lh = LineHeight();
  for (int y = 2 * lh; y < 340; y += 7)
    for (int x = 1; x < 596; x += 13) EXPECT_EQ(view.pixel(x, y), white) << x << "," << y;
}

TEST_F(PaintTest, SelectionHighlightCoversTheSelectedTextOnly) {
  Load({"abcd", "efgh", "", "ij"});
  form->FormKeyDown(VkRight, TShiftState());                   // (0, 2)
  for (int i = 0; i < 3; ++i) form->FormKeyDown(VkDown, ssShift);  // to (3, 2)
  const QImage view = View();
  const int lh = LineHeight(), w = HalfWidth();
  const QRgb highlight = Rgb(clHighlight);
  auto filled = [&](int x0, int x1, int slot) {  // highlight in [x0, x1) of the slot's top margin
    for (int x = x0; x < x1; ++x)
      if (x != w && view.pixel(x, slot * lh + 1) != highlight) return false;  // the guide is at x = w
    return true;
  };
  EXPECT_TRUE(filled(w + 1, 4 * w, 0));                  // bytes 2..4 of line 0
  EXPECT_EQ(view.pixel(w - 1, 1), white);                // not byte 1
  EXPECT_EQ(view.pixel(4 * w + 2, 1), white);            // nothing past the text
  EXPECT_TRUE(filled(0, 4 * w, 1));                      // line 1 whole
  EXPECT_EQ(view.pixel(w + 1, lh - 1), highlight);       // over the slot's full height
  EXPECT_EQ(view.pixel(3, 2 * lh + 1), white);           // the empty line shows none
  EXPECT_TRUE(filled(0, w, 3));                          // byte 1 of line 3
  EXPECT_EQ(view.pixel(w + 3, 3 * lh + 1), white);
}

TEST_F(PaintTest, ATabIsFourSpacesWide) {
  Load({"\tx", "\x82\xA0y"});
  form->FormKeyDown(VkEnd, TShiftState());  // after TAB and x
  View();
  EXPECT_EQ(form->CaretPoint().x(), 5 * HalfWidth() + 1);
  EXPECT_EQ(Status(), "Row:1 Col:3");
  form->FormKeyDown(VkDown, TShiftState());  // display column 6 on the next line: after y
  View();
  EXPECT_EQ(form->CaretPoint().x(), 3 * HalfWidth() + 1);
  EXPECT_EQ(Status(), "Row:2 Col:4");
}

TEST_F(PaintTest, StatusShowsTheByteColumnAfterEachPaint) {
  EXPECT_EQ(Status(), "Row:1 Col:1");
  EXPECT_EQ(form->StatusPanel1->text(), "");
  Load({"\tab", "x", "\x82\xA0\x82\xA2"});
  form->FormKeyDown(VkRight, TShiftState());
  EXPECT_EQ(Status(), "Row:1 Col:2");  // after the TAB: byte column, not display column 5
  form->FormKeyDown(VkDown, TShiftState());
  form->FormKeyDown(VkDown, TShiftState());
  form->FormKeyDown(VkHome, TShiftState());
  form->FormKeyDown(VkRight, TShiftState());
  EXPECT_EQ(Status(), "Row:3 Col:3");  // one double-byte character
}

}  // namespace
}  // namespace dbcs::testing
