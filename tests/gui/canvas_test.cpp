// The Qt canvas, line bitmap and text conversion: the window font's fixed
// cell widths, decoding by the double-byte rule, and the drawing primitives'
// edges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPalette>

#include "CodePageScope.h"
#include "platform/CodePage.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/QtGraphics.h"

namespace dbcs {
namespace {

class CodePage932 : public ::testing::Test {
 protected:
  testing::CodePageScope codePage{932};
};

using CanvasTest = CodePage932;

TEST_F(CanvasTest, WindowFontCellsAreHalfAndFullWidth) {
  QtBitmap bitmap;
  TCanvas& c = bitmap.Canvas();
  c.Font() = WindowFont();
  const int half = c.TextWidth("A");
  const int full = c.TextWidth("\x82\xA0");  // HIRAGANA A
  EXPECT_GT(half, 0);
  EXPECT_EQ(half * 2, full);
  EXPECT_EQ(c.TextWidth("\x83\x41" "A" "\x89\xBF"), half * 5);  // kana, letter, kanji
  EXPECT_EQ(c.TextWidth("    "), half * 4);
  EXPECT_EQ(c.TextWidth(""), 0);
  EXPECT_EQ(QFontInfo(ToQFont(WindowFont())).pixelSize(), 12);
}

TEST_F(CanvasTest, DisplayTextFollowsTheDoubleByteRule) {
  const QString R = QString(QChar(kUndecodableCharacterMark));  // a double-byte character that does not decode
  const QString M(UndecodableByteMark());  // a single byte that does not
  EXPECT_EQ(M, QString::fromUtf8("¿"));  // CP932 has U+FF65 (byte A5), not this
  struct Case {
    const char* name;
    std::string bytes;
    QString shown;
  } cases[] = {
      {"ascii", "abc", "abc"},
      {"pair", "\x82\xA0", QString::fromUtf8("あ")},
      {"lone lead at end", "a\x82", "a" + M},
      // A lead byte takes the next byte, whatever it is: the 'x' after survives.
      {"lead takes a TAB as its trail", std::string("\x82\x09x", 3), R + "x"},
      {"lead takes a lead as its trail", "\x82\x82\xA0", QString::fromUtf8("ｂ") + M},
      {"control byte", std::string("a\x01\x1F", 3), "a" + M + M},
      {"zero byte", std::string("\0", 1), M},
      {"undecodable single bytes", "\x80\xA0\xFD", M + M + M},
      {"halfwidth katakana", "\xB1", QString::fromUtf8("ｱ")},
      {"unmapped pair", "\x85\x40", R},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.name;
  // The clipboard's conversion keeps line breaks and tabs.
  EXPECT_EQ(ToUnicode("a\r\n\tb"), QString("a\r\n\tb"));
}

TEST_F(CanvasTest, FromUnicodeMakesCodePageBytesOrQuestionMarks) {
  EXPECT_EQ(FromUnicode(QString::fromUtf8("日本 a")), "\x93\xFA\x96\x7B a");
  EXPECT_EQ(FromUnicode(QString::fromUtf8("é😀")), "??");
  testing::CodePageScope western(1252);
  EXPECT_EQ(FromUnicode(QString::fromUtf8("é日")), "\xE9?");
}

TEST_F(CanvasTest, SwitchingTheCodePageSwitchesTheDecoding) {
  EXPECT_EQ(DisplayText("\xE9"), UndecodableByteMark());  // a lone 932 lead byte
  testing::CodePageScope western(1252);
  EXPECT_EQ(DisplayText("\xE9"), QString::fromUtf8("é"));
}

// Pixels of a 10 x 6 bitmap after one primitive on a white ground.
class PrimitiveTest : public ::testing::Test {
 protected:
  PrimitiveTest() {
    bitmap.SetWidth(10);
    bitmap.SetHeight(6);
    bitmap.Canvas().SetBrushColor(clWhite);
    bitmap.Canvas().FillRect({0, 0, 10, 6});
  }
  QRgb At(int x, int y) const { return bitmap.Image().pixel(x, y); }
  int Count(QRgb color) const {
    int n = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) n += At(x, y) == color;
    return n;
  }
  QtBitmap bitmap;
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
};

TEST_F(PrimitiveTest, FillRectLeavesRightAndBottomEdgesOut) {
  bitmap.Canvas().SetBrushColor(0x0000FF);  // $00BBGGRR: red
  bitmap.Canvas().FillRect({2, 1, 5, 3});
  EXPECT_EQ(Count(red), 3 * 2);
  EXPECT_EQ(At(2, 1), red);
  EXPECT_EQ(At(4, 2), red);
  EXPECT_EQ(At(5, 2), white);
  EXPECT_EQ(At(4, 3), white);
}

TEST_F(PrimitiveTest, LineToLeavesTheEndPointOut) {
  TCanvas& c = bitmap.Canvas();
  c.SetPenColor(clBlack);
  c.MoveTo(1, 1);
  c.LineTo(6, 1);  // x 1..5
  c.MoveTo(8, 5);
  c.LineTo(8, 2);  // upwards: y 5..3
  EXPECT_EQ(Count(black), 5 + 3);
  EXPECT_EQ(At(5, 1), black);
  EXPECT_EQ(At(6, 1), white);
  EXPECT_EQ(At(8, 3), black);
  EXPECT_EQ(At(8, 2), white);
}

TEST_F(PrimitiveTest, TextRectFillsAndClipsToItsRectangle) {
  TCanvas& c = bitmap.Canvas();
  c.Font() = WindowFont();
  c.Font().Color = clWhite;
  c.SetBrushColor(0x0000FF);
  c.TextRect({0, 0, 4, 6}, 0, -2, "WWWW");  // white text on red, cut at x = 4
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(At(x, y)), 255) << x << "," << y;  // red or text
    for (int x = 4; x < 10; ++x) EXPECT_EQ(At(x, y), white) << x << "," << y;
  }
  EXPECT_LT(Count(red), 4 * 6);  // the text did show
  const QImage before = bitmap.Image().copy();
  c.TextRect({6, 0, 6, 6}, 6, 0, "W");  // empty rectangle: nothing at all
  EXPECT_EQ(bitmap.Image(), before);
}

TEST_F(PrimitiveTest, DrawCopiesTheWholeBitmapAndSizesSurviveAnEmptyImage) {
  QtBitmap line;
  line.SetWidth(4);  // still no height: no image, but the width is kept
  EXPECT_EQ(line.Width(), 4);
  EXPECT_EQ(line.Height(), 0);
  line.SetHeight(2);
  line.Canvas().SetBrushColor(clBlack);
  line.Canvas().FillRect({0, 0, 4, 2});
  bitmap.Canvas().Draw(7, 4, line);  // clipped by the target at x = 10
  EXPECT_EQ(Count(black), 3 * 2);
  EXPECT_EQ(At(9, 5), black);
  EXPECT_EQ(At(6, 4), white);
}

TEST(SystemColours, HighlightComesFromThePalette) {
  EXPECT_EQ(ToQColor(clHighlight), QApplication::palette().color(QPalette::Highlight));
  EXPECT_EQ(ToQColor(clHighlightText), QApplication::palette().color(QPalette::HighlightedText));
  EXPECT_EQ(ToQColor(0xC0C0C0), QColor(192, 192, 192));
  EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
}

}  // namespace
}  // namespace dbcs
