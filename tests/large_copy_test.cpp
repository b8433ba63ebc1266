// Copies and deletions across many lines, which keep the lines they take
// (sharing the document's storage) instead of their bytes: the clipboard and
// the history still give back exactly the bytes and lines they took, whatever
// the line ends, and whatever is edited afterwards.
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "platform/AllocationFaults.h"
#include "platform/Exceptions.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

void Type(TTextEditor& ed, std::string_view s) {
  for (char c : s) ed.KeyPressed(static_cast<std::uint8_t>(c));
}

// Lines From..To of the document joined as a copy joins them (CR LF), built
// from the lines alone.
std::string Expected(const Lines& lines, TTextPos from, TTextPos to) {
  if (from.Row == to.Row) return lines[from.Row].substr(from.Col.Value() - 1, to.Col - from.Col);
  std::string out = lines[from.Row].substr(from.Col.Value() - 1) + "\r\n";
  for (int r = from.Row + 1; r < to.Row; ++r) out += lines[r] + "\r\n";
  return out + lines[to.Row].substr(0, to.Col.Value() - 1);
}

// A file of 900 lines (Shift-JIS, TABs, empty lines) with the given break
// and, when asked, one after the last line.
std::string File(std::string_view lineBreak, bool finalBreak) {
  std::string doc;
  for (int i = 0; i < 900; ++i) {
    if (i % 7 != 3) doc += "line " + std::to_string(i) + (i % 3 ? "\t\x82\xA0\x82\xA2" : "");
    if (i < 899 || finalBreak) doc += lineBreak;
  }
  return doc;
}

struct Shape {
  const char* name;
  const char* lineBreak;
  bool finalBreak;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"CrLf", "\r\n", true}, {"CrLfNoFinalBreak", "\r\n", false}, {"Lf", "\n", true},
    {"LfNoFinalBreak", "\n", false}, {"Cr", "\r", true},           {"CrNoFinalBreak", "\r", false},
};

class LargeCopy : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    scoped_ = std::make_unique<ScopedClipboard>(&clipboard_);
    e.LoadBytes(File(GetParam().lineBreak, GetParam().finalBreak));
    // Edited lines among the loaded ones: typed into, split, joined.
    PlaceCaret(e.ed, 100, 3);
    Type(e.ed, "xy");
    PlaceCaret(e.ed, 400, 4);
    Type(e.ed, "\r\x82\xA0");
    PlaceCaret(e.ed, 700, 1);
    e.ed.ExecuteKey(VkBack, {});
  }

  TTextPos End() const {
    const int last = e.ed.LineCount() - 1;
    return {last, static_cast<std::int32_t>(e.ed.Line(last).size()) + 1};
  }

  CodePageScope codePage{932};
  TMemoryClipboard clipboard_;
  std::unique_ptr<ScopedClipboard> scoped_;
  Engine e;
};

TEST_P(LargeCopy, CopyGivesExactlyTheSelectedBytes) {
  const Lines lines = LinesOf(e.ed);
  const struct {
    TTextPos from, to;
  } ranges[] = {
      {{0, 1}, End()},      // everything
      {{4, 4}, {600, 2}},   // inside loaded lines, across edited ones
      {{100, 4}, {401, 2}}, // from inside a typed line into a split one
      {{0, 1}, {800, 1}},   // ending at a line's start
      {{2, 1}, {899, 1}},   // ending in the last line
      {{11, 2}, {20, 3}},   // fewer lines than are kept as lines
  };
  for (const auto& r : ranges) {
    if (r.to.Row >= e.ed.LineCount()) continue;
    e.ed.SelectRange(r.from, r.to);
    e.ed.CopySelection({});
    EXPECT_EQ(clipboard_.AsText(), Expected(lines, r.from, r.to)) << r.from << "-" << r.to;
    EXPECT_EQ(LinesOf(e.ed), lines);
  }
}

TEST_P(LargeCopy, DeleteEverythingThenUndoAndRedoGiveTheSameStates) {
  const Lines lines = LinesOf(e.ed);
  e.ed.SelectAll();
  const TTextPos end = End();
  e.ed.ExecuteKey(VkDelete, {});
  ASSERT_EQ(LinesOf(e.ed), Lines{""});
  const TTextPos caretAfterDelete = CaretOf(e.ed);
  EXPECT_EQ(caretAfterDelete, (TTextPos{0, 1}));

  for (int round = 0; round < 2; ++round) {
    e.ed.ExecuteKey('Z', ssCtrl);
    EXPECT_EQ(LinesOf(e.ed), lines);
    EXPECT_EQ(CaretOf(e.ed), end);
    EXPECT_FALSE(e.ed.FSelecting);
    EXPECT_EQ(e.ed.FSelStart, e.ed.FSelEnd);
    e.ed.Lines().CheckInvariants();

    e.ed.ExecuteKey('Y', ssCtrl);
    EXPECT_EQ(LinesOf(e.ed), Lines{""});
    EXPECT_EQ(CaretOf(e.ed), caretAfterDelete);
    e.ed.Lines().CheckInvariants();
  }
  // And the history goes back past the delete to the file as loaded.
  while (e.ed.UndoStack().AtLeast(1)) e.ed.Undo({});
  TStringList loaded;
  loaded.SetText(File(GetParam().lineBreak, GetParam().finalBreak));
  EXPECT_TRUE(e.ed.Lines().Text() == loaded.Text());
}

TEST_P(LargeCopy, APartialDeleteAndItsUndoKeepTheLinesAroundIt) {
  const Lines lines = LinesOf(e.ed);
  e.ed.SelectRange({50, 3}, {750, 4});
  e.ed.CutSelection({});
  EXPECT_EQ(clipboard_.AsText(), Expected(lines, {50, 3}, {750, 4}));
  Lines cut(lines.begin(), lines.begin() + 50);
  cut.push_back(lines[50].substr(0, 2) + lines[750].substr(3));
  cut.insert(cut.end(), lines.begin() + 751, lines.end());
  EXPECT_EQ(LinesOf(e.ed), cut);

  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), lines);
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{750, 4}));
  // The lines put back are the document's again: they can be edited, and
  // the edits undone, like any other.
  PlaceCaret(e.ed, 300, 2);
  Type(e.ed, "z\r");
  e.ed.Undo({});
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), lines);
  e.ed.Lines().CheckInvariants();
}

INSTANTIATE_TEST_SUITE_P(LineEnds, LargeCopy, ::testing::ValuesIn(kShapes), CaseName());

// A long line among the copied ones is changed where it lies once it is
// typed into; the copy and the deletion's undo text share its bytes, which
// must not move away under them.
TEST(LargeCopyOfALongLine, EditsAfterTheCopyLeaveTheCopiedBytesAlone) {
  SmallSizesScope sizes;
  CodePageScope codePage{932};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped(&clipboard);
  std::string longLine;
  while (longLine.size() < 3 * (256 * SizeTuning().TreePieceBytes)) longLine += "abc\x82\xA0\t";
  Lines lines;
  for (int i = 0; i < 600; ++i) lines.push_back(i == 300 ? longLine : "line " + std::to_string(i));
  Engine e;
  e.Load(lines);

  e.ed.SelectRange({0, 1}, {599, 4});
  e.ed.CopySelection({});
  const std::string copied = Expected(lines, {0, 1}, {599, 4});
  // Typing and Enter in the long line, then a deletion across it undone.
  PlaceCaret(e.ed, 300, 5000);
  Type(e.ed, "x");
  Type(e.ed, "\r");
  e.ed.SelectRange({1, 1}, {500, 1});
  e.ed.DeleteSelection({});
  PlaceCaret(e.ed, 0, 2);
  Type(e.ed, "y");
  e.ed.Undo({});
  e.ed.Undo({});
  EXPECT_EQ(clipboard.AsText(), copied);
  Lines edited = lines;
  edited[300] = longLine.substr(0, 4999) + "x";
  edited.insert(edited.begin() + 301, longLine.substr(4999));
  EXPECT_EQ(LinesOf(e.ed), edited);
  while (e.ed.UndoStack().AtLeast(1)) e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), lines);
  EXPECT_EQ(clipboard.AsText(), copied);
  e.ed.Lines().CheckInvariants();
}

// Copies, deletions, pastes, undo and redo in any order around long lines that
// are changed in place, checked after every step against the document and
// clipboard as plain bytes: no line shared by a copy, an undo text or a
// pasted text may change under another holder.
TEST(LargeCopyOfALongLine, AnyOrderOfCommandsKeepsEveryHolderOfALineApart) {
  SmallSizesScope sizes;
  CodePageScope codePage{932};
  const size_t longBytes = 3 * (256 * SizeTuning().TreePieceBytes);
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    TMemoryClipboard clipboard;
    ScopedClipboard scoped(&clipboard);
    Lines lines;
    for (int i = 0; i < 700; ++i) {
      std::string line = "line " + std::to_string(i);
      if (i == 200 || i == 450 || i == 460 || i == 690) line.resize(longBytes, static_cast<char>('a' + i % 7));
      lines.push_back(line);
    }
    Engine e;
    e.Load(lines);
    // The model: the document joined by CR LF, the clipboard, the history.
    std::string text = Joined(lines);
    text.resize(text.size() - 2);
    std::string copied;
    std::vector<std::string> undo, redo;
    const auto offset = [&](TTextPos p) {
      size_t at = 0;
      for (int r = 0; r < p.Row; ++r) at = text.find("\r\n", at) + 2;
      return at + static_cast<size_t>(p.Col - 1);
    };
    const auto anyPos = [&](bool nearLong) {
      const int rows = e.ed.LineCount();
      int row = static_cast<int>(rng() % static_cast<unsigned>(rows));
      if (nearLong)
        for (int r = 0; r < rows; ++r)
          if (e.ed.Line(r).size() >= longBytes / 2 && rng() % 2) row = r;
      const auto size = static_cast<unsigned>(e.ed.Line(row).size());
      return TTextPos{row, static_cast<std::int32_t>(rng() % (size + 1) + 1)};
    };
    const auto changed = [&](std::string before) {
      undo.push_back(std::move(before));
      redo.clear();
    };
    for (int step = 0; step < 250; ++step) {
      SCOPED_TRACE(step);
      const unsigned op = rng() % 7;
      TTextPos a = anyPos(true), b = anyPos(rng() % 3 == 0);
      if (b < a) std::swap(a, b);
      if (rng() % 2 && a.Row + 300 < e.ed.LineCount()) b = {a.Row + 300, 1};  // many whole lines
      const size_t from = offset(a), to = offset(b);
      if (op == 0 || op == 1) {  // a key in a line, often a long one
        PlaceCaret(e.ed, a.Row, a.Col);
        e.ed.FSelecting = false;
        const char c = op == 0 ? 'x' : '\r';
        changed(text);
        text.insert(from, op == 0 ? "x" : "\r\n");
        Type(e.ed, std::string(1, c));
      } else if (op == 2 && from < to) {
        e.ed.SelectRange(a, b);
        e.ed.CopySelection({});
        copied = text.substr(from, to - from);
      } else if (op == 3 && from < to) {
        e.ed.SelectRange(a, b);
        e.ed.DeleteSelection({});
        changed(text);
        text.erase(from, to - from);
      } else if (op == 4 && !copied.empty()) {
        PlaceCaret(e.ed, a.Row, a.Col);
        e.ed.FSelecting = false;
        e.ed.PasteText({});
        changed(text);
        text.insert(from, copied);
      } else if (op == 5 && !undo.empty()) {
        e.ed.Undo({});
        redo.push_back(text);
        text = undo.back();
        undo.pop_back();
      } else if (op == 6 && !redo.empty()) {
        e.ed.Redo({});
        undo.push_back(text);
        text = redo.back();
        redo.pop_back();
      }
      std::string got = e.ed.Lines().Text();
      got.resize(got.size() - 2);
      ASSERT_EQ(got.size(), text.size()) << "op " << op;
      ASSERT_TRUE(got == text) << "op " << op;
      if (clipboard.AsText() != copied) {
        const std::string c = clipboard.AsText();
        size_t d = 0;
        while (d < c.size() && d < copied.size() && c[d] == copied[d]) ++d;
        FAIL() << "op " << op << " a " << a << " b " << b << " got " << c.size() << " want " << copied.size()
               << " differ at " << d << " got '" << c.substr(d, 20) << "' want '" << copied.substr(d, 20) << "'";
      }
      ASSERT_EQ(e.ed.UndoStack().Count(), undo.size()) << "op " << op;
    }
    e.ed.Lines().CheckInvariants();
  }
}

// A copy of a few long lines is written out slice by slice: its bytes are
// exact across the slices' bounds, and memory running out at any point of a
// cut, part-way through the copy included, leaves the document as it was and
// the clipboard as it was or holding the whole copy.
TEST(LargeCopyOfFewLongLines, GivesExactlyTheBytesOrChangesNothing) {
  CodePageScope codePage{932};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped(&clipboard);
  Lines lines;
  for (const size_t size : {size_t{7} << 20, size_t{11} << 20, size_t{5} << 20}) {
    std::string line;
    while (line.size() < size) line += "abc\x82\xA0\t" + std::to_string(line.size());
    lines.push_back(std::move(line));
  }
  Engine e;
  e.Load(lines);
  const TTextPos from{0, 3}, to{2, 1000};
  const std::string copied = Expected(lines, from, to);
  clipboard.SetAsText("before");
  for (long long k = 1;; ++k) {
    e.ed.SelectRange(from, to);
    bool failed = false;
    faults::Arm(k, false);
    try {
      e.ed.CutSelection({});
    } catch (const EOutOfMemory&) {
      failed = true;
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    faults::Disarm();
    if (!failed) break;
    // The copy failed, or the deletion after it did.
    const std::string held = clipboard.AsText();
    ASSERT_TRUE(held == "before" || held == copied) << "allocation " << k;
    ASSERT_EQ(LinesOf(e.ed), lines) << "allocation " << k;
    clipboard.SetAsText("before");
  }
  EXPECT_EQ(clipboard.AsText(), copied);
  EXPECT_EQ(LinesOf(e.ed), (Lines{lines[0].substr(0, 2) + lines[2].substr(999)}));
  e.ed.Lines().CheckInvariants();
}

}  // namespace
}  // namespace dbcs::testing
