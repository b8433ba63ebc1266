// InsertText, DeleteText and GetText: what they do to the lines and the caret,
// what they record, what they ignore, and that each exactly reverses the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

class TextPrimitives : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
};

struct InsertCase {
  const char* name;
  Lines before;
  TTextPos pos;
  std::string text;
  Lines after;
  TTextPos caret;  // also the end of the recorded range
};

const InsertCase kInserts[] = {
    {"IntoEmpty", {""}, {0, 1}, "x", {"x"}, {0, 2}},
    {"LoneCrSplits", {"abcd"}, {0, 3}, "\r", {"ab", "cd"}, {1, 1}},
    {"LoneLfSplits", {"abcd"}, {0, 3}, "\n", {"ab", "cd"}, {1, 1}},
    {"EndsWithCrLf", {"abc"}, {0, 1}, "x\r\n", {"x", "abc"}, {1, 1}},
    {"TailOnlyAfterLastLine", {"xy"}, {0, 2}, "a\r\nb\r\nc", {"xa", "b", "cy"}, {2, 2}},
    {"LfCrIsTwoBreaks", {"abc"}, {0, 1}, "x\n\r", {"x", "", "abc"}, {2, 1}},
    {"MixedBreaks", {"<>"}, {0, 2}, "a\rb\nc\r\nd", {"<a", "b", "c", "d>"}, {3, 2}},
    {"AtEndOfLastLineAppends", {"a", "b"}, {1, 2}, "c\r\nd", {"a", "bc", "d"}, {2, 2}},
    {"AtEndOfLine", {"abc", "z"}, {0, 4}, "de", {"abcde", "z"}, {0, 6}},
    {"TabAndHighBytesKept", {"ab"}, {0, 2}, "\t\x82\xA0\x0C", {"a\t\x82\xA0\x0C" "b"}, {0, 6}},
    // A CR that is the trail byte of the text's last character does not end it
    // with a break, yet the split still ends the line there.
    {"LeadByteThenCr", {"ab"}, {0, 2}, "\x82\r", {"a\x82" "b"}, {0, 3}},
    {"LeadByteThenLf", {"ab"}, {0, 2}, "\x82\n", {"a\x82" "b"}, {0, 3}},
    {"LeadByteThenCrLf", {"ab"}, {0, 2}, "\x82\r\n", {"a\x82", "b"}, {1, 1}},
    {"TwoLeadsThenCr", {"ab"}, {0, 2}, "\x82\x82\r", {"a\x82\x82", "b"}, {1, 1}},
    {"TextEndsAtZeroByte", {"ab"}, {0, 2}, std::string("x\0y", 3), {"axb"}, {0, 3}},
};

TEST_F(TextPrimitives, InsertTextTable) {
  for (const InsertCase& c : kInserts) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Load(c.before);
    int inv = e.box.invalidations;
    e.ed.InsertText(c.pos, c.text);
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.caret);
    EXPECT_EQ(e.ed.FDisplayCol, ExpandedLength(e.ed.Line(c.caret.Row).substr(0, c.caret.Col.Value() - 1)) + 1);
    EXPECT_GT(e.box.invalidations, inv);
    EXPECT_EQ(e.ed.WorkLines().Count(), 0);
    ASSERT_EQ(e.ed.UndoStack().Count(), 1u);
    auto* d = dynamic_cast<const TDeleteCommand*>(e.ed.UndoStack().Peek());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FFromPos, c.pos);
    EXPECT_EQ(d->FToPos, c.caret);
    // The recorded range is exactly what went in: undo gives the old lines.
    e.ed.Undo({});
    EXPECT_EQ(LinesOf(e.ed), c.before.empty() ? Lines{""} : c.before);
    EXPECT_EQ(CaretOf(e.ed), c.pos);
    e.ed.Redo({});
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.caret);
  }
}

TEST_F(TextPrimitives, InsertTextIgnoresPositionsOutsideAndEmptyText) {
  const struct {
    TTextPos pos;
    std::string text;
  } cases[] = {
      {{0, 5}, "x"}, {{0, 0}, "x"}, {{2, 1}, "x"}, {{-1, 1}, "x"}, {{1, 3}, "x"}, {{0, 1}, ""},
      {{0, 1}, std::string("\0x", 2)}, {{INT32_MAX, INT32_MAX}, "x"}, {{0, INT32_MIN}, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pos);
    Engine e;
    e.Load({"abc", "d"});
    e.ed.FCaretRow = 1;
    e.ed.FCaretCol = 2;
    int inv = e.box.invalidations;
    e.ed.InsertText(c.pos, c.text);
    EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "d"}));
    EXPECT_EQ(CaretOf(e.ed), (TTextPos{1, 2}));
    EXPECT_EQ(e.box.invalidations, inv);
    EXPECT_EQ(e.ed.UndoStack().Count(), 0u);
  }
}

struct RangeCase {
  const char* name;
  Lines before;
  TTextPos from, to;
  std::string text;  // what GetText returns
  Lines after;
  // What DeleteText records to put back: the same with LF line ends, unless
  // given here.
  std::string recorded = Unset();

  static std::string Unset() { return std::string(1, '\0'); }
  std::string Recorded() const {
    if (recorded != Unset()) return recorded;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
  }
};

const RangeCase kRanges[] = {
    {"WithinLine", {"abcd"}, {0, 2}, {0, 4}, "bc", {"ad"}},
    {"LineBreak", {"abc", "def"}, {0, 4}, {1, 1}, "\r\n", {"abcdef"}},
    {"ThreeLines", {"abc", "def", "ghi"}, {0, 3}, {2, 2}, "c\r\ndef\r\ng", {"abhi"}},
    {"EndsAtColumnOne", {"abc", "def"}, {0, 2}, {1, 1}, "bc\r\n", {"adef"}},
    {"WholeDocument", {"abc", "", "def"}, {0, 1}, {2, 4}, "abc\r\n\r\ndef", {""}},
    {"EmptyLinesBetween", {"a", "", "", "b"}, {0, 2}, {3, 1}, "\r\n\r\n\r\n", {"ab"}},
    {"HalfACharacter", {"\x82\xA0" "b"}, {0, 2}, {0, 3}, "\xA0", {"\x82" "b"}},
    {"ManyLines",
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
     {1, 1},
     {8, 2},
     "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8",
     {"0", "", "9"}},
    // A final LF after a lone lead byte would be its trail byte: that break
    // alone is CR LF.
    {"LeadByteBeforeTheLastBreak", {"a\x82", "\x82", "b"}, {0, 2}, {2, 1}, "\x82\r\n\x82\r\n", {"ab"},
     "\x82\n\x82\r\n"},
    {"LeadByteInTheFirstLineOnly", {"a\x82", "b"}, {0, 2}, {1, 1}, "\x82\r\n", {"ab"}, "\x82\r\n"},
    {"LeadByteBeforeAnEarlierBreak", {"a\x82", "\x82", "b"}, {0, 2}, {2, 2}, "\x82\r\n\x82\r\nb", {"a"}},
};

TEST_F(TextPrimitives, GetAndDeleteTextTable) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(c.name);
    Engine e;
    e.Load(c.before);
    EXPECT_EQ(e.ed.GetText(c.from, c.to), c.text);
    EXPECT_EQ(LinesOf(e.ed), c.before);
    EXPECT_EQ(e.ed.WorkLines().Count(), 0);
    EXPECT_EQ(e.ed.UndoStack().Count(), 0u);

    e.ed.DeleteText(c.from, c.to);
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.from);
    EXPECT_EQ(e.ed.WorkLines().Count(), 0);
    ASSERT_EQ(e.ed.UndoStack().Count(), 1u);
    auto* ins = dynamic_cast<const TInsertCommand*>(e.ed.UndoStack().Peek());
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->FPos, c.from);
    EXPECT_EQ(ins->FText, c.Recorded());
    // Inserting the removed text where it was gives the lines back with the
    // caret at the old end of the range, as does the text GetText gave.
    e.ed.InsertText(c.from, ins->FText.Text());
    EXPECT_EQ(LinesOf(e.ed), c.before);
    EXPECT_EQ(CaretOf(e.ed), c.to);
    e.ed.DeleteText(c.from, c.to);
    e.ed.InsertText(c.from, c.text);
    EXPECT_EQ(LinesOf(e.ed), c.before);
  }
}

TEST_F(TextPrimitives, UnusableRangesChangeAndReturnNothing) {
  const struct {
    TTextPos from, to;
  } cases[] = {
      {{0, 2}, {0, 2}},  {{0, 3}, {0, 2}},  {{1, 1}, {0, 2}},  {{0, 0}, {0, 2}},  {{0, 1}, {0, 5}},
      {{0, 1}, {2, 1}},  {{-1, 1}, {0, 2}}, {{0, 1}, {1, 3}},  {{1, 2}, {1, 3}},
      {{0, INT32_MIN}, {0, 2}}, {{0, 1}, {INT32_MAX, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << ' ' << c.to);
    Engine e;
    e.Load({"abc", "d"});
    e.ed.FCaretCol = 3;
    int inv = e.box.invalidations;
    EXPECT_EQ(e.ed.GetText(c.from, c.to), "");
    e.ed.DeleteText(c.from, c.to);
    EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "d"}));
    EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 3}));
    EXPECT_EQ(e.box.invalidations, inv);
    EXPECT_EQ(e.ed.UndoStack().Count(), 0u);
  }
}

TEST_F(TextPrimitives, CaretChangesReDeriveAnExtendedSelection) {
  Engine e;
  e.Load({"abcdef"});
  e.ed.FCaretCol = 5;
  e.ed.BeginSelection();
  e.ed.InsertText({0, 1}, "xy\r\nz");
  // The anchor stays where it was; the caret is now after z on line 1.
  EXPECT_EQ(e.ed.FSelStart, (TTextPos{0, 5}));
  EXPECT_EQ(e.ed.FSelEnd, (TTextPos{1, 2}));
  e.ed.DeleteText({0, 1}, {0, 2});
  EXPECT_EQ(e.ed.FSelStart, (TTextPos{0, 1}));
  EXPECT_EQ(e.ed.FSelEnd, (TTextPos{0, 5}));
}

TEST_F(TextPrimitives, LargeInsertAndDeleteAcrossBlocks) {
  // Thousands of lines in and out through the middle of a loaded document.
  Lines doc;
  for (int i = 0; i < 20000; ++i) doc.push_back("line" + std::to_string(i));
  Engine e;
  e.Load(doc);
  std::string chunk;
  for (int i = 0; i < 5000; ++i) chunk += "new" + std::to_string(i) + "\r\n";
  e.ed.InsertText({7000, 4}, chunk);
  EXPECT_EQ(e.ed.LineCount(), 25000);
  EXPECT_EQ(e.ed.Line(7000), "linnew0");
  EXPECT_EQ(e.ed.Line(12000), "e7000");
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{12000, 1}));
  e.ed.Lines().CheckInvariants();
  EXPECT_EQ(e.ed.GetText({7000, 4}, {12000, 1}), chunk);
  e.ed.DeleteText({100, 1}, {24000, 1});
  EXPECT_EQ(e.ed.LineCount(), 1100);
  e.ed.Lines().CheckInvariants();
  e.ed.Undo({});
  e.ed.Undo({});
  EXPECT_TRUE(e.ed.Lines().Text() == Joined(doc));
  e.ed.Lines().CheckInvariants();
}

}  // namespace
}  // namespace dbcs::testing
