/*
 * Types two letters, Enter and a letter, then checks that two undos take back the last letter and
 * the line break, that two redos bring them back, and that painting runs.
 */
#include <gtest/gtest.h>
#include "iEditor.h"
#include "FakeView.h"
using namespace dbcs;
using namespace dbcs::testing;
TEST(Smoke, TypeAndUndo) {
  FakePaintBox box;
  TTextEditor ed(&box);
  // Key 13 is Enter (CR): it splits the line, and Text() then ends every line in CR LF, including
  // the last.
  ed.KeyPressed('a'); ed.KeyPressed('b'); ed.KeyPressed(13); ed.KeyPressed('c');
  EXPECT_EQ(ed.LineCount(), 2);
  EXPECT_EQ(ed.Lines().Text(), "ab\r\nc\r\n");
  // Two undo steps leave "ab", so the 'c' and the break are undone while the typed "ab" stays.
  ed.Undo({}); ed.Undo({});
  EXPECT_EQ(ed.Lines().Text(), "ab\r\n");
  ed.Redo({}); ed.Redo({});
  EXPECT_EQ(ed.Lines().Text(), "ab\r\nc\r\n");
  // Paint fills x and y, which go unchecked: the test only needs Paint to run without failing.
  int x, y; ed.Paint(box.canvas, x, y);
}
