// Keyboard commands through ExecuteKey and KeyPressed, the selection they build,
// the caret columns they keep, and the wheel and mouse placements.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

// One input event: a key-down with its shift state, or a typed character.
struct Input {
  // When true, Play sends code to KeyPressed as a typed byte and shift is not read; when false,
  // code and shift go to ExecuteKey as a key-down.
  bool typed;
  std::uint8_t code;
  std::uint8_t shift;
};
// Key builds a key-down with no modifiers unless a shift state is given; Ch builds a typed byte
// whose shift field stays zero.
Input Key(std::uint8_t vk, std::uint8_t shift = 0) { return {false, vk, shift}; }
Input Ch(std::uint8_t c) { return {true, c, 0}; }

// Events go to the editor strictly in table order, which the lead and trail cases depend on: a
// typed lead byte changes how the next typed byte is handled.
void Play(TTextEditor& ed, const std::vector<Input>& inputs) {
  for (const Input& i : inputs) {
    if (i.typed)
      ed.KeyPressed(i.code);
    else
      ed.ExecuteKey(i.code, i.shift);
  }
}

// Rows are counted from 0 and columns from 1, with the column one past the last byte marking the
// line's end; for example, End on "line four" (9 bytes) gives column 10.
struct KeyCase {
  const char* name;
  Lines before;
  TTextPos caret;
  std::vector<Input> inputs;
  Lines after;
  // The caret expected after all inputs are played; when nothing is selected it is the only
  // position the case checks.
  TTextPos caretAfter;
  TTextPos selStart, selEnd;  // equal: idle, with an empty selection
};

// Lines of 2, 8 and more bytes, so wrapping and vertical moves land on both short and long rows.
const Lines kFive{"l0", "line one", "l2", "line three", "line four"};

// As a worked case, LeftWrapsUp starts at {3, 1} and steps to the end of "l2" at {2, 3}; in the
// double-byte cases Right from column 2 of "a\x82\xA0b" skips both bytes of the pair and stops at
// column 4.
const KeyCase kKeyCases[] = {
    {"Home", kFive, {4, 6}, {Key(VkHome)}, kFive, {4, 1}, {4, 1}, {4, 1}},
    {"CtrlHome", kFive, {4, 6}, {Key(VkHome, ssCtrl)}, kFive, {0, 1}, {0, 1}, {0, 1}},
    {"End", kFive, {4, 2}, {Key(VkEnd)}, kFive, {4, 10}, {4, 10}, {4, 10}},
    {"CtrlEnd", kFive, {1, 2}, {Key(VkEnd, ssCtrl)}, kFive, {4, 10}, {4, 10}, {4, 10}},
    {"ShiftHome", kFive, {4, 6}, {Key(VkHome, ssShift)}, kFive, {4, 1}, {4, 1}, {4, 6}},
    {"ShiftCtrlHome", kFive, {4, 6}, {Key(VkHome, ssShift | ssCtrl)}, kFive, {0, 1}, {0, 1}, {4, 6}},
    {"ShiftCtrlEnd", kFive, {1, 3}, {Key(VkEnd, ssShift | ssCtrl)}, kFive, {4, 10}, {1, 3}, {4, 10}},
    {"LeftAtStart", kFive, {0, 1}, {Key(VkLeft)}, kFive, {0, 1}, {0, 1}, {0, 1}},
    {"RightAtEnd", kFive, {4, 10}, {Key(VkRight)}, kFive, {4, 10}, {4, 10}, {4, 10}},
    {"LeftWrapsUp", kFive, {3, 1}, {Key(VkLeft)}, kFive, {2, 3}, {2, 3}, {2, 3}},
    {"RightWrapsDown", kFive, {2, 3}, {Key(VkRight)}, kFive, {3, 1}, {3, 1}, {3, 1}},
    {"CtrlAltArrowsArePlain", kFive, {1, 3}, {Key(VkLeft, ssCtrl), Key(VkRight, ssAlt), Key(VkRight, ssAlt)}, kFive, {1, 4}, {1, 4}, {1, 4}},
    {"UpAtTop", kFive, {0, 2}, {Key(VkUp)}, kFive, {0, 2}, {0, 2}, {0, 2}},
    {"DownAtBottom", kFive, {4, 2}, {Key(VkDown)}, kFive, {4, 2}, {4, 2}, {4, 2}},
    {"DoubleByteLeftRight", {"a\x82\xA0" "b"}, {0, 1}, {Key(VkRight), Key(VkRight)}, {"a\x82\xA0" "b"}, {0, 4}, {0, 4}, {0, 4}},
    {"DoubleByteLeft", {"a\x82\xA0" "b"}, {0, 4}, {Key(VkLeft)}, {"a\x82\xA0" "b"}, {0, 2}, {0, 2}, {0, 2}},
    {"LoneLeadAtEnd", {"a\x82"}, {0, 2}, {Key(VkRight)}, {"a\x82"}, {0, 3}, {0, 3}, {0, 3}},
    {"ShiftExtendsOneSelection", kFive, {1, 3}, {Key(VkRight, ssShift), Key(VkDown, ssShift), Key(VkRight, ssShift)}, kFive, {3, 1}, {1, 3}, {3, 1}},
    {"SelectionAcrossAnchor", kFive, {1, 3}, {Key(VkRight, ssShift), Key(VkLeft, ssShift), Key(VkLeft, ssShift)}, kFive, {1, 2}, {1, 2}, {1, 3}},
    {"PlainKeyCollapsesFromCaret", kFive, {1, 3}, {Key(VkRight, ssShift), Key(VkRight, ssShift), Key(VkLeft)}, kFive, {1, 4}, {1, 4}, {1, 4}},
    {"ShiftAndCtrlAloneKeepSelection", kFive, {1, 3}, {Key(VkRight, ssShift), Key(VkShift, ssShift), Key(VkControl, ssCtrl), Key(VkMenu, ssAlt)}, kFive, {1, 4}, {1, 3}, {1, 4}},
    {"BackspaceJoins", kFive, {2, 1}, {Key(VkBack)}, {"l0", "line onel2", "line three", "line four"}, {1, 9}, {1, 9}, {1, 9}},
    {"BackspaceAtStart", kFive, {0, 1}, {Key(VkBack)}, kFive, {0, 1}, {0, 1}, {0, 1}},
    {"CtrlBackspace", {"abc"}, {0, 3}, {Key(VkBack, ssCtrl)}, {"ac"}, {0, 2}, {0, 2}, {0, 2}},
    {"DeleteJoins", kFive, {0, 3}, {Key(VkDelete)}, {"l0line one", "l2", "line three", "line four"}, {0, 3}, {0, 3}, {0, 3}},
    {"DeleteAtEnd", kFive, {4, 10}, {Key(VkDelete)}, kFive, {4, 10}, {4, 10}, {4, 10}},
    {"BackspaceDoubleByte", {"a\x82\xA0" "b"}, {0, 4}, {Key(VkBack)}, {"ab"}, {0, 2}, {0, 2}, {0, 2}},
    {"DeleteDoubleByte", {"a\x82\xA0" "b"}, {0, 2}, {Key(VkDelete)}, {"ab"}, {0, 2}, {0, 2}, {0, 2}},
    {"DeleteTrailInLeadRange", {"\x82\x82\x82\x82"}, {0, 3}, {Key(VkDelete)}, {"\x82\x82"}, {0, 3}, {0, 3}, {0, 3}},
    {"ShiftBackspaceWithoutSelection", {"abc"}, {0, 3}, {Key(VkBack, ssShift)}, {"abc"}, {0, 3}, {0, 3}, {0, 3}},
    {"ShiftDeleteWithoutSelection", {"abc"}, {0, 2}, {Key(VkDelete, ssShift)}, {"abc"}, {0, 2}, {0, 2}, {0, 2}},
    {"ShiftBackspaceWithSelection", {"abcd"}, {0, 2}, {Key(VkRight, ssShift), Key(VkRight, ssShift), Key(VkBack, ssShift)}, {"ad"}, {0, 2}, {0, 2}, {0, 2}},
    {"DeleteWithSelection", {"abc", "def"}, {0, 2}, {Key(VkDown, ssShift), Key(VkDelete)}, {"aef"}, {0, 2}, {0, 2}, {0, 2}},
    {"TypedControlCharsIgnored", {"ab"}, {0, 2}, {Ch(1), Ch(3), Ch(8), Ch(10), Ch(12), Ch(14), Ch(22), Ch(26), Ch(27), Ch(31), Ch(0)}, {"ab"}, {0, 2}, {0, 2}, {0, 2}},
    {"TypedDelTabEnter", {"ab"}, {0, 2}, {Ch(127), Ch(9), Ch(13), Ch(' ')}, {"a\x7F\t", " b"}, {1, 2}, {1, 2}, {1, 2}},
    {"TypedLettersOverSelection", {"abcd"}, {0, 2}, {Key(VkRight, ssShift), Ch('c'), Ch('v')}, {"acvcd"}, {0, 4}, {0, 4}, {0, 4}},
    {"PlainLetterKeysAreUnbound", {"abcd"}, {0, 2}, {Key(VkRight, ssShift), Key('C'), Key('V'), Key('X'), Key('Y'), Key('Z'), Key('Z', ssShift)}, {"abcd"}, {0, 3}, {0, 2}, {0, 3}},
    {"LeadByteWaitsForTrail", {"ab"}, {0, 2}, {Ch(0x82)}, {"ab"}, {0, 2}, {0, 2}, {0, 2}},
    {"LeadByteDeletesSelectionAtOnce", {"abcd"}, {0, 2}, {Key(VkRight, ssShift), Key(VkRight, ssShift), Ch(0x82)}, {"ad"}, {0, 2}, {0, 2}, {0, 2}},
    {"LeadThenTrail", {"ab"}, {0, 2}, {Ch(0x82), Ch(0xA0)}, {"a\x82\xA0" "b"}, {0, 4}, {0, 4}, {0, 4}},
    {"LeadRightTrail", {"ab"}, {0, 1}, {Ch(0x82), Key(VkRight), Ch(0xA0)}, {"a\x82\xA0" "b"}, {0, 4}, {0, 4}, {0, 4}},
    {"LeadThenControlCharStillWaits", {"ab"}, {0, 2}, {Ch(0x82), Ch(8), Ch(0x41)}, {"a\x82" "Ab"}, {0, 4}, {0, 4}, {0, 4}},
    {"LeadThenEnter", {"ab"}, {0, 2}, {Ch(0x82), Ch(13)}, {"a\x82" "b"}, {0, 3}, {0, 3}, {0, 3}},
    {"TrailMayBeAnyAcceptedByte", {""}, {0, 1}, {Ch(0xE0), Ch(0x82), Ch(0x82), Ch(0xFC)}, {"\xE0\x82\x82\xFC"}, {0, 5}, {0, 5}, {0, 5}},
};

// Code page 932 is set for every test, and the editor's clipboard is redirected to an in-memory
// one, so no test reads or writes a clipboard outside the test.
class Keys : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  TMemoryClipboard clip;
  // Declared after clip so it is built after clip, holding its address, and torn down before clip
  // goes away.
  ScopedClipboard use{&clip};
};

// Each case gets a fresh Engine, and the clipboard is reset to "clip" first, so the final check
// proves that no input in the case copied to or pasted from it.
TEST_F(Keys, Table) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Load(c.before);
    PlaceCaret(e.ed, c.caret.Row, c.caret.Col);
    clip.SetAsText("clip");
    Play(e.ed, c.inputs);
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.caretAfter);
    // A case marks the idle state by giving equal selection bounds; there only the editor's own
    // bounds are compared to each other.
    if (c.selStart == c.selEnd) {
      // Idle: the empty selection stays wherever the last one ended.
      EXPECT_FALSE(e.ed.FSelecting);
      EXPECT_EQ(e.ed.FSelStart, e.ed.FSelEnd);
    } else {
      EXPECT_TRUE(e.ed.FSelecting);
      EXPECT_EQ(e.ed.FSelStart, c.selStart);
      EXPECT_EQ(e.ed.FSelEnd, c.selEnd);
    }
    // FCaretCol.Value() - 1 is the byte count before the caret; its TAB-expanded width plus one
    // must equal the remembered display column.
    EXPECT_EQ(e.ed.FDisplayCol, ExpandedLength(e.ed.Line(e.ed.FCaretRow).substr(0, e.ed.FCaretCol.Value() - 1)) + 1)
        << "every case ends with a horizontal move, an edit or no move";
    EXPECT_EQ(clip.AsText(), "clip");
  }
}

// With code page 1252 there are no lead bytes: Left from column 3 stops at column 2, Backspace
// removes one byte, and the typed 0x82 goes in at once, restoring the line with two undo entries.
TEST_F(Keys, SingleByteCodePageStepsByteByByte) {
  CodePageScope western(1252);
  Engine e;
  e.Load({"\x82\xA0"});
  Play(e.ed, {Key(VkEnd), Key(VkLeft)});
  EXPECT_EQ(e.ed.FCaretCol, 2);
  Play(e.ed, {Key(VkBack), Ch(0x82)});
  EXPECT_EQ(LinesOf(e.ed), Lines{"\x82\xA0"});
  EXPECT_EQ(e.ed.UndoStack().Count(), 2u);
}

TEST_F(Keys, UnboundKeysChangeNothing) {
  Engine e;
  e.Load({"abc", "def"});
  // Right then Shift+Down leaves the caret at {1, 2} with the anchor at {0, 2}; every unbound key
  // below must leave exactly this state.
  Play(e.ed, {Key(VkRight), Key(VkDown, ssShift)});
  for (int k = 0; k < 256; ++k) {
    const bool bound = e.ed.KeyTableEntry(static_cast<std::uint8_t>(k)) != nullptr;
    const bool letter = k == 'C' || k == 'V' || k == 'X' || k == 'Y' || k == 'Z';
    // Letters are tried even if bound, because the shift values below never include Ctrl, the only
    // modifier with which they act.
    if (bound && !letter) continue;
    for (int shift : {0, 1, 2, 3}) {  // none, Shift, Alt, both
      int inv = e.box.invalidations;
      e.ed.ExecuteKey(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(shift));
      ASSERT_EQ(LinesOf(e.ed), (Lines{"abc", "def"})) << k;
      ASSERT_EQ(CaretOf(e.ed), (TTextPos{1, 2})) << k;
      ASSERT_TRUE(e.ed.FSelecting) << k;
      ASSERT_EQ(e.ed.FSelStart, (TTextPos{0, 2})) << k;
      // An unchanged invalidation count shows the key did not even cause a repaint.
      ASSERT_EQ(e.box.invalidations, inv) << k;
    }
  }
}

TEST_F(Keys, CtrlCopyAndEmptyPaste) {
  Engine e;
  e.Load({"abcd"});
  // Columns 2 and 3 are selected, so Ctrl+C copies "bc", ends the selection with the caret left at
  // column 4, and adds no undo entry.
  Play(e.ed, {Key(VkRight), Key(VkRight, ssShift), Key(VkRight, ssShift), Key('C', ssCtrl)});
  EXPECT_EQ(clip.AsText(), "bc");
  EXPECT_FALSE(e.ed.FSelecting);
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 4}));
  EXPECT_EQ(e.ed.UndoStack().Count(), 0u);

  TMemoryClipboard empty;
  ScopedClipboard useEmpty(&empty);
  // Pasting from an empty clipboard leaves the text unchanged but still ends the selection,
  // collapsing it at the caret {0, 3}.
  Play(e.ed, {Key(VkLeft, ssShift), Key('V', ssCtrl)});
  EXPECT_EQ(LinesOf(e.ed), Lines{"abcd"});
  EXPECT_FALSE(e.ed.FSelecting);
  EXPECT_EQ(e.ed.FSelStart, (TTextPos{0, 3}));
  EXPECT_EQ(e.ed.FSelEnd, (TTextPos{0, 3}));
}

// Display column 10 is set on row 0; rows shorter than that clamp the caret to their end, yet
// FDisplayCol stays 10, so the next long row gets column 10 back.
TEST_F(Keys, VerticalMovesKeepTheDisplayColumn) {
  Engine e;
  e.Load({"0123456789abc", "xyz", "01234567890123456789", "\tx", "a\x82\xA0" "b", ""});
  PlaceCaret(e.ed, 0, 10);
  const struct {
    std::uint8_t key;
    TTextPos caret;
  } steps[] = {
      {VkDown, {1, 4}}, {VkDown, {2, 10}}, {VkDown, {3, 3}}, {VkDown, {4, 5}}, {VkDown, {5, 1}},
      {VkUp, {4, 5}},   {VkUp, {3, 3}},    {VkUp, {2, 10}},  {VkUp, {1, 4}},   {VkUp, {0, 10}},
      {VkUp, {0, 10}},
  };
  for (const auto& s : steps) {
    e.ed.ExecuteKey(s.key, 0);
    EXPECT_EQ(CaretOf(e.ed), s.caret);
    EXPECT_EQ(e.ed.FDisplayCol, 10);
  }
}

// ApplyDisplayCol maps FDisplayCol to a byte column and leaves FDisplayCol as it was; "\tx" shows
// a TAB spanning display columns 1 to 4 (all map to column 1), 5 reaching x, and anything past the
// end clamping to 3.
TEST_F(Keys, ApplyDisplayColTable) {
  const struct {
    std::string line;
    int displayCol;
    int col;
  } cases[] = {
      {"\tx", 1, 1}, {"\tx", 2, 1}, {"\tx", 3, 1}, {"\tx", 4, 1}, {"\tx", 5, 2}, {"\tx", 6, 3}, {"\tx", 60, 3},
      {"a\x82\xA0" "b", 2, 2}, {"a\x82\xA0" "b", 3, 2}, {"a\x82\xA0" "b", 4, 4}, {"", 1, 1}, {"", 9, 1},
      {"\x82\tx", 2, 1}, {"\x82\tx", 3, 3}, {"ab", INT32_MAX, 3}, {"ab", 0, 1}, {"ab", -5, 1},
  };
  Engine e;
  for (const auto& c : cases) {
    e.Load({c.line});
    e.ed.FDisplayCol = c.displayCol;
    e.ed.ApplyDisplayCol();
    EXPECT_EQ(e.ed.FCaretCol, c.col) << c.line << ' ' << c.displayCol;
    EXPECT_EQ(e.ed.FDisplayCol, c.displayCol);
  }
}

TEST_F(Keys, PagesScrollingAndClicks) {
  // Client height 380 with 20-pixel lines: VisibleRows is 20.
  Engine e(596, 380);
  Lines doc;
  for (int i = 0; i < 100; ++i) doc.push_back("line " + std::to_string(i));
  e.Load(doc);
  ASSERT_EQ(e.ed.VisibleRows(), 20);
  // Each case starts from a caret at column 1 of its own row, and the returned editor is what the
  // action acts on.
  auto at = [&](int row) {
    PlaceCaret(e.ed, row, 1);
    return &e.ed;
  };
  const struct {
    const char* name;
    int from;
    std::function<void(TTextEditor&)> act;
    int row;
  } cases[] = {
      {"PageDownClamps", 95, [](TTextEditor& ed) { ed.ExecuteKey(VkNext, 0); }, 99},
      {"PageUpClamps", 5, [](TTextEditor& ed) { ed.ExecuteKey(VkPrior, 0); }, 0},
      {"PageDown", 10, [](TTextEditor& ed) { ed.ExecuteKey(VkNext, 0); }, 30},
      {"PageUp", 50, [](TTextEditor& ed) { ed.ExecuteKey(VkPrior, 0); }, 30},
      {"WheelDown", 2, [](TTextEditor& ed) { ed.ScrollLines(1); }, 7},
      {"WheelUpClamps", 2, [](TTextEditor& ed) { ed.ScrollLines(-1); }, 0},
      {"WheelFar", 2, [](TTextEditor& ed) { ed.ScrollLines(1000); }, 99},
      {"WheelHugeDown", 50, [](TTextEditor& ed) { ed.ScrollLines(INT32_MAX); }, 99},
      {"WheelHugeUp", 50, [](TTextEditor& ed) { ed.ScrollLines(INT32_MIN); }, 0},
      {"WheelZero", 50, [](TTextEditor& ed) { ed.ScrollLines(0); }, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(*at(c.from));
    EXPECT_EQ(e.ed.FCaretRow, c.row);
  }

  // A click picks the slot's line at the remembered display column; x is unused.
  e.ed.FTopRow = 10;
  const struct {
    TPoint p;
    int row;
  } clicks[] = {{{0, 45}, 12}, {{5000, 45}, 12}, {{-3, 0}, 10}, {{0, 19}, 10}, {{0, 20}, 11},
                {{0, -5}, 10}, {{0, -25}, 9},    {{0, 100000}, 99}, {{0, INT32_MAX}, 99}};
  for (const auto& c : clicks) {
    // Every click starts from the same caret with a selection begun; FDisplayCol is set straight
    // to 7 so the caret column must come from it.
    PlaceCaret(e.ed, 3, 6);
    e.ed.BeginSelection();
    e.ed.FDisplayCol = 7;
    e.ed.MoveToPoint(c.p);
    EXPECT_EQ(e.ed.FCaretRow, c.row) << c.p.X << ',' << c.p.Y;
    EXPECT_EQ(e.ed.FCaretCol, 7) << c.p.Y;
    EXPECT_FALSE(e.ed.FSelecting);
    EXPECT_EQ(e.ed.FSelStart, (TTextPos{3, 6})) << "the selection ends where the caret stood";
  }
}

// BeginSelection takes the caret as the anchor, and UpdateSelection orders anchor and caret into
// start and end: anchor {2, 5} with caret {1, 3} gives start {1, 3}, end {2, 5}.
TEST_F(Keys, SelectionBookkeeping) {
  Engine e;
  e.Load({"0123456789", "0123456789", "0123456789"});
  const struct {
    TTextPos anchor, caret, start, end;
  } cases[] = {
      {{2, 5}, {1, 3}, {1, 3}, {2, 5}},
      {{1, 8}, {1, 3}, {1, 3}, {1, 8}},
      {{1, 3}, {1, 8}, {1, 3}, {1, 8}},
      {{1, 3}, {1, 3}, {1, 3}, {1, 3}},
      {{0, 9}, {2, 1}, {0, 9}, {2, 1}},
  };
  for (const auto& c : cases) {
    // Row and column are written directly instead of by key moves, so only the selection methods
    // act on them.
    e.ed.FCaretRow = c.anchor.Row;
    e.ed.FCaretCol = c.anchor.Col;
    e.ed.BeginSelection();
    e.ed.FCaretRow = c.caret.Row;
    e.ed.FCaretCol = c.caret.Col;
    e.ed.UpdateSelection();
    EXPECT_EQ(e.ed.FSelStart, c.start);
    EXPECT_EQ(e.ed.FSelEnd, c.end);
    EXPECT_EQ(e.ed.FAnchor, c.anchor);
    // A second begin keeps the anchor and does not repaint.
    int inv = e.box.invalidations;
    e.ed.BeginSelection();
    EXPECT_EQ(e.ed.FAnchor, c.anchor);
    EXPECT_EQ(e.box.invalidations, inv);
    // Ending repaints once and collapses both bounds onto the caret.
    e.ed.EndSelection();
    EXPECT_EQ(e.box.invalidations, inv + 1);
    EXPECT_EQ(e.ed.FSelStart, c.caret);
    EXPECT_EQ(e.ed.FSelEnd, c.caret);
    // Ending again, or updating while idle, changes nothing.
    e.ed.FCaretCol = 1;
    e.ed.EndSelection();
    e.ed.UpdateSelection();
    EXPECT_EQ(e.box.invalidations, inv + 1);
    EXPECT_EQ(e.ed.FSelStart, c.caret);
  }
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// Caret steps along a long line with TABs and runs of lead bytes keep the
// display column equal to the expanded width of the bytes before the caret,
// whichever way the caret goes and however it got there.
TEST(DisplayColumnSteps, MatchTheExpandedPrefixInBothDirections) {
  CodePageScope cp(932);
  // A fixed seed makes the line and the key sequence the same on every run.
  std::mt19937 rng(12345);
  // The length 10 takes in the literal's terminating zero byte, so NUL is among the bytes drawn.
  const std::string alphabet("a\t\x82\xA0\x81\x09\x82\x82 ", 10);
  std::string line;
  for (int i = 0; i < 3000; ++i) line += alphabet[rng() % alphabet.size()];
  Engine e;
  // The second line is the first 500 bytes of the first, so Down and Up move between rows of very
  // different lengths.
  e.LoadBytes(line + "\r\n" + line.substr(0, 500) + "\r\n");
  auto expectColumn = [&](const char* what, int step) {
    const std::string_view s = e.ed.Line(e.ed.FCaretRow);
    ASSERT_EQ(e.ed.FDisplayCol, ExpandTabs(s.substr(0, static_cast<size_t>(e.ed.FCaretCol - 1))).size() + 1)
        << what << " step " << step << " col " << e.ed.FCaretCol;
  };
  const std::uint8_t moves[] = {VkRight, VkRight, VkRight, VkLeft, VkRight, VkEnd, VkLeft, VkHome, VkDown, VkUp};
  for (int step = 0; step < 20000; ++step) {
    // Every 997th step draws from the mixed moves; the others press Right two times in three and
    // Left otherwise.
    const std::uint8_t key = step % 997 == 0 ? moves[rng() % std::size(moves)] : static_cast<std::uint8_t>(rng() % 3 ? VkRight : VkLeft);
    // About one step in five holds Shift, so moves that extend a selection are checked along with
    // plain ones.
    e.ed.ExecuteKey(key, (rng() % 5 == 0) ? TShiftState(ssShift) : TShiftState());
    // After Down or Up the caret follows the remembered display column rather than its own prefix
    // width, so only horizontal moves are checked.
    if (key != VkDown && key != VkUp) expectColumn("key", step);
  }
}

}  // namespace
}  // namespace dbcs::testing
