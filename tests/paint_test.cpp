// Painting on the fake canvas (6 pixels per byte, 20-pixel lines): metrics,
// scrolling, what lands on which pixel, and that a huge line costs no more to
// paint than a short one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;
constexpr int W = FakeCanvas::CharW;
constexpr int LH = 20;
constexpr TColor kUnpainted = 0x123456;

Lines Numbered(int n) {
  Lines doc;
  for (int i = 0; i < n; ++i) doc.push_back("line " + std::to_string(i));
  return doc;
}

class Painting : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
};

TEST_F(Painting, VisibleRowsCountsThePartlyVisibleSlot) {
  const struct {
    int height, rows;
  } cases[] = {{340, 18}, {359, 18}, {360, 19}, {10, 1}, {0, 1}, {19, 1}, {20, 2}};
  for (const auto& c : cases) {
    Engine e(596, c.height);
    EXPECT_EQ(e.ed.LineHeight(), LH);
    EXPECT_EQ(e.ed.VisibleRows(), c.rows) << c.height;
  }
}

TEST_F(Painting, ScrollsToKeepTheCaretLineAndOneMoreInView) {
  const struct {
    const char* name;
    int height, lines, top, caret, wantTop;
  } cases[] = {
      {"NoScrollAt16", 340, 100, 0, 16, 0},
      {"ScrollAt17", 340, 100, 0, 17, 1},
      {"UpToTopMargin", 340, 100, 5, 5, 4},
      {"UpToStart", 340, 100, 40, 0, 0},
      {"StaysWhenInside", 340, 100, 5, 10, 5},
      {"FarDown", 340, 100, 0, 99, 83},
      {"OneSlot", 10, 10, 0, 4, 5},
      {"OneSlotLastLineClamps", 10, 10, 0, 9, 9},
      {"TwoSlotsCaretOnTop", 20, 10, 0, 5, 5},
      {"TopPastEndComesBack", 340, 3, 50, 2, 1},
      {"TopPastEndCaretAtStart", 340, 3, 50, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(596, c.height);
    e.Load(Numbered(c.lines));
    e.ed.FTopRow = c.top;
    e.ed.FCaretRow = c.caret;
    e.Paint();
    EXPECT_EQ(e.ed.FTopRow, c.wantTop);
    EXPECT_EQ(e.caretY, (c.caret - c.wantTop) * LH + 4 + 1);
  }
}

TEST_F(Painting, ThreeLinesFillTheRestAndCoverEveryPixel) {
  Engine e;
  e.Load({"abc", "", "x\ty"});
  e.Paint();
  FakeCanvas& cv = e.box.canvas;
  ASSERT_EQ(cv.texts.size(), 3u);
  EXPECT_EQ(cv.texts[0].text, "abc");
  EXPECT_EQ(cv.texts[2].text, "x    y");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cv.texts[static_cast<size_t>(i)].x, 0);
    EXPECT_EQ(cv.texts[static_cast<size_t>(i)].y, i * LH + 4);
    EXPECT_EQ(cv.texts[static_cast<size_t>(i)].color, TextColor);
  }
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) ASSERT_NE(cv.At(x, y), kUnpainted) << x << ',' << y;
  for (int y = 60; y < cv.height; ++y) EXPECT_EQ(cv.At(300, y), BackColor) << y;
  // Row slot 1 is the empty line: all background except the guide column.
  EXPECT_EQ(cv.At(10, 30), BackColor);
}

TEST_F(Painting, GuideCaretBarAndUnderline) {
  Engine e;
  e.Load({"abc", "\tde", "fgh"});
  e.Paint();
  FakeCanvas& cv = e.box.canvas;
  EXPECT_EQ(e.caretX, 1);
  EXPECT_EQ(e.caretY, 5);
  for (int y = 0; y < LH; ++y) EXPECT_EQ(cv.At(0, y), CaretColor) << y;
  for (int y = LH; y < cv.height; ++y) EXPECT_EQ(cv.At(0, y), GuideColor) << y;
  for (int x = 1; x < cv.width; ++x) EXPECT_EQ(cv.At(x, LH - 1), GuideColor) << x;
  EXPECT_EQ(cv.At(5, 2 * LH - 1), BackColor) << "no underline under other lines";

  // After the TAB on line 1: the tab counts four spaces.
  e.ed.FCaretRow = 1;
  e.ed.FCaretCol = 3;
  e.Paint();
  const int X = 5 * W;
  EXPECT_EQ(e.caretX, X + 1);
  EXPECT_EQ(e.caretY, LH + 5);
  for (int y = 0; y < cv.height; ++y)
    EXPECT_EQ(cv.At(X, y), y >= LH && y < 2 * LH ? CaretColor : GuideColor) << y;
  EXPECT_EQ(cv.At(1, LH - 1), BackColor) << "the old underline is gone";
  EXPECT_EQ(cv.At(1, 2 * LH - 1), GuideColor);
}

// Which pixels of each slot carry the highlight, as [from, to) byte columns.
TEST_F(Painting, SelectionHighlightRanges) {
  const Lines doc{"0123456789", "ab", "abcdef", "", "\txyz", "last"};
  const struct {
    const char* name;
    TTextPos start, end;
    std::vector<std::pair<int, int>> cells;  // per line: highlighted cells [first, last)
  } cases[] = {
      {"Empty", {2, 3}, {2, 3}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"WithinLine", {0, 3}, {0, 6}, {{2, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"AcrossLines", {2, 3}, {4, 1}, {{0, 0}, {0, 0}, {2, 6}, {0, 0}, {0, 0}, {0, 0}}},
      {"StartsAtLineEnd", {1, 3}, {2, 4}, {{0, 0}, {0, 0}, {0, 3}, {0, 0}, {0, 0}, {0, 0}}},
      {"WholeLinesAndTab", {0, 1}, {5, 3}, {{0, 10}, {0, 2}, {0, 6}, {0, 0}, {0, 7}, {0, 2}}},
      {"AfterTab", {4, 2}, {4, 4}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 6}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Load(doc);
    e.ed.FCaretRow = 5;
    e.ed.FCaretCol = 5;
    e.ed.FSelStart = c.start;
    e.ed.FSelEnd = c.end;
    e.Paint();
    FakeCanvas& cv = e.box.canvas;
    const int guideX = 4 * W;
    for (int row = 0; row < 6; ++row) {
      auto [from, to] = c.cells[static_cast<size_t>(row)];
      for (int x = 0; x < 12 * W; ++x) {
        if (x == guideX) continue;
        for (int y : {row * LH, row * LH + 10, row * LH + LH - 1}) {
          bool selected = x >= from * W && x < to * W;
          TColor want = selected ? SelBackColor : (row == 5 && y == row * LH + LH - 1) ? GuideColor : BackColor;
          ASSERT_EQ(cv.At(x, y), want) << "row " << row << " x " << x << " y " << y;
        }
      }
    }
    for (const DrawnText& t : cv.texts)
      if (t.color == SelTextColor) {
        EXPECT_EQ(t.x, t.clip.Left);
      }
  }
}

TEST_F(Painting, NarrowedWindowLooksLikeAFittingOne) {
  Engine wide(800, 340), fitting(300, 340);
  const Lines doc{"a fairly long line that runs past three hundred pixels of view width, surely", "b"};
  for (Engine* e : {&wide, &fitting}) {
    e->Load(doc);
    e->ed.FCaretCol = 20;
    e->ed.FSelStart = {0, 5};
    e->ed.FSelEnd = {1, 1};
  }
  wide.Paint();
  wide.box.Resize(300, 340);
  wide.Paint();
  fitting.Paint();
  EXPECT_EQ(wide.ed.LineBitmap()->Width(), 800);
  EXPECT_EQ(fitting.ed.LineBitmap()->Width(), 300);
  EXPECT_EQ(wide.ed.LineBitmap()->Height(), LH);
  EXPECT_TRUE(wide.box.canvas.pixels == fitting.box.canvas.pixels);
  EXPECT_EQ(wide.caretX, fitting.caretX);
}

// A 100 MB line: each paint measures and draws a bounded number of bytes,
// wherever the caret stands.
TEST_F(Painting, HugeLinePaintsOnlyWhatCanBeSeen) {
  const std::string unit = "\x82\xA0\tab";
  // As many units as fit in 100 MiB, copied in doubling runs.
  std::string line((100u << 20) / unit.size() * unit.size(), '\0');
  unit.copy(line.data(), unit.size());
  for (size_t done = unit.size(); done < line.size(); done *= 2)
    std::memcpy(line.data() + done, line.data(), std::min(done, line.size() - done));
  Engine e;
  e.LoadBytes(line + "\r\nshort\r\n");
  const std::int32_t cols[] = {1, static_cast<std::int32_t>(line.size() / 2 / unit.size() * unit.size() + 1),
                               static_cast<std::int32_t>(line.size() + 1)};
  for (std::int32_t col : cols) {
    SCOPED_TRACE(col);
    e.ed.FCaretRow = 0;
    e.ed.FCaretCol = col;
    e.ed.FSelStart = {0, 1};
    e.ed.FSelEnd = {1, 3};
    e.box.canvas = FakeCanvas(e.box.w_, e.box.h_);
    auto& line0 = dynamic_cast<FakeBitmap&>(const_cast<TBitmap&>(*e.ed.LineBitmap())).canvas;
    line0.measuredBytes = line0.drawnBytes = 0;
    e.Paint();
    const long long measured = e.box.canvas.measuredBytes + line0.measuredBytes;
    const long long drawn = e.box.canvas.drawnBytes + line0.drawnBytes;
    EXPECT_LT(measured, 1 << 16);
    EXPECT_LT(drawn, 1 << 16);
    EXPECT_EQ(e.caretY, 5);
    if (col == 1) {
      EXPECT_EQ(e.caretX, 1);
    } else {
      EXPECT_GT(e.caretX, e.box.w_) << "the caret lies right of the view";
    }
    // The visible start of the line is drawn, highlighted from byte 1.
    EXPECT_EQ(e.box.canvas.At(1, 10), SelBackColor);
    EXPECT_EQ(e.box.canvas.At(e.box.w_ - 1, 10), SelBackColor);
  }
}

// A caret column outside its line, as a peer may set it, paints the caret
// where a column past the text does: beyond the text drawn, on its row.
TEST_F(Painting, ACaretColumnOutsideItsLinePaintsPastTheText) {
  for (const std::int32_t col : {INT32_MIN, INT32_MIN + 1, -1, 0, 6, INT32_MAX}) {
    SCOPED_TRACE(col);
    Engine e;
    e.Load({"abc", "x\ty"});
    e.ed.FCaretRow = 1;
    e.ed.FCaretCol = col;
    e.Paint();
    EXPECT_EQ(e.caretX, 6 * W + 2);  // "x    y" is drawn 6 cells wide
    EXPECT_EQ(e.caretY, LH + 5);
  }
}

// Lines whose characters have no width never fill the view: a paint still
// measures and draws a bounded number of bytes of them, wherever the caret is.
TEST_F(Painting, LinesOfZeroWidthCharactersPaintOnlyABoundedPart) {
  struct Shape {
    int page;
    std::string unit;
    std::string zeroWidth;  // bytes the canvas gives no width
  };
  const Shape shapes[] = {
      {1252, "\xAD", "\xAD"},             {1255, "\xFD", "\xFD"},
      {949, "\xA1\xA9", "\xA1\xA9"},      {950, "\xC6\xC1", "\xC6\xC1"},
      {932, "\t", ""},                    {932, "\x82", ""},
      {1252, "a\xAD\xAD\xAD", "\xAD"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.page) + " " + shape.unit);
    CodePageScope page(shape.page);
    std::string line;
    while (line.size() < (1u << 20)) line += shape.unit;
    Engine e;
    e.LoadBytes(line + "\r\n");
    auto& line0 = dynamic_cast<FakeBitmap&>(const_cast<TBitmap&>(*e.ed.LineBitmap())).canvas;
    for (std::int32_t col : {1, static_cast<std::int32_t>(line.size() / 2 + 1), static_cast<std::int32_t>(line.size() + 1)}) {
      e.ed.FCaretCol = col;
      e.box.canvas = FakeCanvas(e.box.w_, e.box.h_);
      e.box.canvas.zeroWidth = line0.zeroWidth = shape.zeroWidth;
      line0.measuredBytes = line0.drawnBytes = 0;
      e.Paint();
      EXPECT_LT(e.box.canvas.measuredBytes + line0.measuredBytes, 1 << 16) << "column " << col;
      EXPECT_LT(e.box.canvas.drawnBytes + line0.drawnBytes, 1 << 16) << "column " << col;
    }
  }
}

}  // namespace
}  // namespace dbcs::testing
