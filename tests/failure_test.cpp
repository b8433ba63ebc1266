// Commands that fail part-way: an allocation made to fail at every step of a
// command in turn, and edits that would pass the line store's limits. A failed
// command leaves the engine exactly as it was; a command that completes gives
// the same result as without the failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineSnapshot.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "TextSearch.h"
#include "platform/AllocationFaults.h"
#include "platform/LargeBuffer.h"


namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

// Arms the injected failures for one scope.
class ArmedFaults {
 public:
  ArmedFaults(long long n, bool sticky) { faults::Arm(n, sticky); }
  ~ArmedFaults() { faults::Disarm(); }
  ArmedFaults(const ArmedFaults&) = delete;
  ArmedFaults& operator=(const ArmedFaults&) = delete;
};

// Lines limits for one scope.
class ScopedLimits {
 public:
  explicit ScopedLimits(TLineLimits l) { SetLineLimitsForTesting(l); }
  ~ScopedLimits() { SetLineLimitsForTesting({0, 0}); }
  ScopedLimits(const ScopedLimits&) = delete;
  ScopedLimits& operator=(const ScopedLimits&) = delete;
};

void Type(TTextEditor& ed, std::string_view s) {
  for (char c : s) ed.KeyPressed(static_cast<std::uint8_t>(c));
}

// A document of several packed blocks with Shift-JIS text and TABs, a few
// edits already made (owned blocks and history), the caret inside.
std::string Document() {
  std::string doc;
  for (int i = 0; i < 3000; ++i) {
    doc += "line " + std::to_string(i);
    if (i % 3 == 0) doc += "\t\x82\xA0\x82\xA2 kana";
    doc += i % 2 ? "\r\n" : "\n";
  }
  return doc;
}

// The document as the line store gives it back: every line ends in CR LF.
std::string Loaded() {
  TStringList l;
  l.SetText(Document());
  return l.Text();
}

struct Case {
  const char* name;
  std::function<void(Engine&)> prepare;  // runs without failures
  std::function<void(Engine&)> command;  // runs with them
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Select(Engine& e, TTextPos from, int downs, int rights) {
  PlaceCaret(e.ed, from.Row, from.Col);
  for (int i = 0; i < downs; ++i) e.ed.ExecuteKey(VkDown, ssShift);
  for (int i = 0; i < rights; ++i) e.ed.ExecuteKey(VkRight, ssShift);
}

void Start(Engine& e) {
  e.box.allocates = true;  // asking for a repaint can fail too
  e.LoadBytes(Document());
  PlaceCaret(e.ed, 1500, 4);
  Type(e.ed, "ab\r");
  PlaceCaret(e.ed, 10, 3);
}

std::vector<Case> Cases() {
  auto none = [](Engine&) {};
  auto key = [](std::uint8_t k, TShiftState s = {}) { return [=](Engine& e) { e.ed.ExecuteKey(k, s); }; };
  auto typed = [](std::string t) { return [=](Engine& e) { Type(e.ed, t); }; };
  auto selection = [](TTextPos from, int downs, int rights) {
    return [=](Engine& e) { Select(e, from, downs, rights); };
  };
  return {
      {"TypeALetter", none, typed("x")},
      {"TypeEnter", none, typed("\r")},
      {"TypeOverAMultiLineSelection", selection({20, 2}, 300, 1), typed("y")},
      {"TypeALeadByteOverASelection", [](Engine& e) { Select(e, {5, 1}, 2, 0); }, typed("\x82")},
      {"TypeATrailByte", [](Engine& e) { e.ed.KeyPressed(0x82); }, typed("\xA0")},
      {"BackspaceJoinsLines", [](Engine& e) { e.ed.FCaretCol = 1; }, key(VkBack)},
      {"DeleteInsideALine", none, key(VkDelete)},
      {"DeleteAMultiLineSelection", selection({3, 2}, 2000, 0), key(VkDelete)},
      {"DeleteEverything", [](Engine& e) { Select(e, {0, 1}, 3001, 30); }, key(VkDelete)},
      {"PasteLinesOverASelection",
       [](Engine& e) {
         e.ed.CopySelection({});
         Select(e, {100, 2}, 3, 2);
         Clipboard().SetAsText("p1\r\np2\np3\r");
       },
       key('V', ssCtrl)},
      {"PasteOneLine", [](Engine&) { Clipboard().SetAsText("pasted"); }, key('V', ssCtrl)},
      {"CutAMultiLineSelection", selection({50, 1}, 700, 0), key('X', ssCtrl)},
      {"CopyAMultiLineSelection", selection({50, 3}, 700, 2), key('C', ssCtrl)},
      {"CopyEverything", [](Engine& e) { e.ed.SelectAll(); }, key('C', ssCtrl)},
      {"UndoDeleteEverything", [](Engine& e) { e.ed.SelectAll(), e.ed.DeleteSelection({}); }, key('Z', ssCtrl)},
      {"RedoDeleteEverything",
       [](Engine& e) {
         e.ed.SelectAll();
         e.ed.DeleteSelection({});
         e.ed.Undo({});
       },
       key('Y', ssCtrl)},
      {"UndoAMultiLineDelete", [](Engine& e) { Select(e, {40, 2}, 900, 0), e.ed.DeleteSelection({}); },
       key('Z', ssCtrl)},
      {"UndoTyping", none, key('Z', ssCtrl)},
      {"RedoAMultiLineDelete",
       [](Engine& e) {
         Select(e, {40, 2}, 900, 0);
         e.ed.DeleteSelection({});
         e.ed.Undo({});
       },
       key('Y', ssCtrl)},
      {"RedoAnInsertion", [](Engine& e) { e.ed.Undo({}); }, key('Y', ssCtrl)},
      {"ShiftEndSelects", none, key(VkEnd, ssShift)},
      {"CtrlEnd", none, key(VkEnd, ssCtrl)},
      {"PageDown", none, key(VkNext)},
      {"Wheel", none, [](Engine& e) { e.ed.ScrollLines(3); }},
      {"Click", none, [](Engine& e) { e.ed.MoveToPoint({40, 100}); }},
      {"Paint", [](Engine& e) { e.ed.FCaretRow = 2999; }, [](Engine& e) { e.Paint(); }},
      {"SelectAll", none, [](Engine& e) { e.ed.SelectAll(); }},
      {"GoToALine", selection({20, 2}, 3, 1), [](Engine& e) { e.ed.MoveToRow(2500); }},
      {"SelectAFoundText", none, [](Engine& e) { e.ed.SelectRange({100, 2}, {2000, 3}); }},
      {"LoadAnotherFile",
       [](Engine& e) { e.dir.Write("other.txt", "other\r\nfile\r\n"); },
       [](Engine& e) { e.ed.LoadFromFile(e.dir.Path("other.txt")); }},
  };
}

class FailingCommand : public ::testing::TestWithParam<Case> {
 protected:
  CodePageScope codePage{932};
  void TearDown() override { faults::Disarm(); }
};

// Fails the k-th allocation of the command, and every one after it, for k = 1,
// 2, ... until the command completes: each failed attempt leaves the engine as
// it was, and the completed one matches a run without failures. `original`:
// the document `start` loads, which the history must give back.
void ExpectAllOrNothing(const std::function<void(Engine&)>& start, const std::string& original, const Case& c) {
  TMemoryClipboard clipboard;
  ScopedClipboard scoped(&clipboard);

  Engine reference;
  start(reference);
  c.prepare(reference);
  c.command(reference);
  const EngineSnapshot expected = Snapshot(reference.ed);

  Engine e;
  start(e);
  c.prepare(e);
  const EngineSnapshot before = Snapshot(e.ed);
  long long k = 1;
  for (;; ++k) {
    bool failed = false;
    {
      ArmedFaults armed(k, true);
      try {
        c.command(e);
      } catch (const std::bad_alloc&) {
        failed = true;
      } catch (const EOutOfMemory&) {
        failed = true;
      }
    }
    if (!failed) break;
    ASSERT_EQ(Snapshot(e.ed), before) << "allocation " << k;
    e.ed.Lines().CheckInvariants();
  }
  EXPECT_EQ(Snapshot(e.ed), expected);
  e.ed.Lines().CheckInvariants();

  // And the history still gives back the document the case started from.
  if (expected.undo.empty()) return;  // a new file: no history
  while (e.ed.UndoStack().AtLeast(1)) e.ed.Undo({});
  EXPECT_TRUE(e.ed.Lines().Text() == original) << "the history does not give back the document";
}

TEST_P(FailingCommand, EveryAllocationFailingLeavesTheEngineAsItWas) {
  ExpectAllOrNothing(Start, Loaded(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Commands, FailingCommand, ::testing::ValuesIn(Cases()), CaseName());

// Long lines are changed where they lie, split by sharing their text, and
// joined around the longer part: the same all or nothing holds for them. The
// size thresholds are lowered (SmallSizesScope), so a line of about 20 KiB is
// such a line, its pages move out of the loaded text, and every allocation of
// a command can be failed in turn in little time.
std::string LongLine() {
  std::string s;
  for (int i = 0; s.size() < (256 * SizeTuning().TreePieceBytes) + 5000; ++i) s += i % 5 ? "abc\t" : "\x82\xA0";
  return s;
}

void StartLong(Engine& e) {
  e.box.allocates = true;
  e.Load({"short", LongLine(), "next", LongLine()});
  PlaceCaret(e.ed, 1, 2001);
}

std::vector<Case> LongLineCases() {
  auto none = [](Engine&) {};
  auto key = [](std::uint8_t k, TShiftState s = {}) { return [=](Engine& e) { e.ed.ExecuteKey(k, s); }; };
  auto at = [](int row, int col) {
    return [=](Engine& e) { PlaceCaret(e.ed, row, col); };
  };
  // The caret at the end of a row, however long the line is in force.
  auto atEnd = [](int row) {
    return [=](Engine& e) { PlaceCaret(e.ed, row, static_cast<long long>(e.ed.Line(row).size()) + 1); };
  };
  return {
      {"TypeInALongLine", none, [](Engine& e) { Type(e.ed, "x"); }},
      {"TypeAgainInALongLine", [](Engine& e) { Type(e.ed, "x"); }, [](Engine& e) { Type(e.ed, "y"); }},
      {"EnterInALongLine", none, [](Engine& e) { Type(e.ed, "\r"); }},
      {"BackspaceJoinsOntoALongLine", at(1, 1), key(VkBack)},
      {"DeleteJoinsALongLineWithTheNext", atEnd(1), key(VkDelete)},
      {"BackspaceJoinsTwoLongLines", [=](Engine& e) { at(2, 1)(e), e.ed.ExecuteKey(VkBack, {}), at(2, 1)(e); },
       key(VkBack)},
      {"UndoEnterInALongLine", [](Engine& e) { Type(e.ed, "\r"); }, key('Z', ssCtrl)},
      {"PasteLinesIntoALongLine", [](Engine&) { Clipboard().SetAsText("one\r\ntwo"); }, key('V', ssCtrl)},
      // A line already changed in place, then split, its halves changed, joined.
      {"EnterInATypedLongLine", [](Engine& e) { Type(e.ed, "x"); }, [](Engine& e) { Type(e.ed, "\r"); }},
      {"TypeInTheRestAfterEnter", [](Engine& e) { Type(e.ed, "\r"); }, [](Engine& e) { Type(e.ed, "y"); }},
      {"TypeInTheHeadAfterEnter", [=](Engine& e) { Type(e.ed, "\r"), at(1, 2001)(e); },
       [](Engine& e) { Type(e.ed, "y"); }},
      {"EnterInTheRestOfATypedLine", [](Engine& e) { Type(e.ed, "x\r"); }, [](Engine& e) { Type(e.ed, "\r"); }},
      {"BackspaceJoinsTypedHalves",
       [=](Engine& e) { Type(e.ed, "x\ry"), at(1, 1000)(e), Type(e.ed, "z"), at(2, 1)(e); }, key(VkBack)},
      {"RedoEnterInALongLine", [](Engine& e) { Type(e.ed, "\r"), e.ed.Undo({}); }, key('Y', ssCtrl)},
      {"UndoAJoinOfTwoLongLines",
       [=](Engine& e) { at(3, 1)(e), e.ed.ExecuteKey(VkBack, {}), at(2, 1)(e), e.ed.ExecuteKey(VkBack, {}); },
       key('Z', ssCtrl)},
      {"EnterAtTheStartOfALongLine", at(1, 1), [](Engine& e) { Type(e.ed, "\r"); }},
      {"EnterAtTheEndOfALongLine", atEnd(1), [](Engine& e) { Type(e.ed, "\r"); }},
      {"DeleteASelectionAcrossLongLines", [](Engine& e) { Select(e, {1, 100}, 2, 0); }, key(VkDelete)},
      {"TypeOverASelectionAcrossLongLines", [](Engine& e) { Select(e, {1, 100}, 2, 3); },
       [](Engine& e) { Type(e.ed, "q"); }},
      {"PasteALongLineWithBreaksIntoALongLine", [](Engine&) { Clipboard().SetAsText("a\r\n" + LongLine() + "\r\nb"); },
       key('V', ssCtrl)},
      {"SelectAllEndingInALongLine", none, [](Engine& e) { e.ed.SelectAll(); }},
      {"GoToALongLine", atEnd(0), [](Engine& e) { e.ed.MoveToRow(3); }},
      {"SelectAFoundTextEndingInALongLine", none, [](Engine& e) { e.ed.SelectRange({0, 2}, {3, 15001}); }},
      {"UndoADeletionAcrossLongLines", [](Engine& e) { Select(e, {1, 100}, 2, 0), e.ed.DeleteSelection({}); },
       key('Z', ssCtrl)},
      // A line changed in place outgrows its buffer, whole huge pages: by a
      // paste, and by a join onto it, of more than their slack.
      {"PasteOutgrowsATypedLongLine",
       [](Engine& e) { Type(e.ed, "x"), Clipboard().SetAsText(std::string(2 * kHugePageBytes + 5, 'p')); },
       key('V', ssCtrl)},
      {"JoinOutgrowsAGrownLongLine",
       [=](Engine& e) {
         Type(e.ed, "x");
         e.ed.InsertText({1, 3000}, std::string(2 * kHugePageBytes + 5, 'q'));
         e.ed.InsertText({2, 1}, std::string(3 * kHugePageBytes / 2, 'r'));
         at(2, 1)(e);
       },
       key(VkBack)},
      // Lines crossing the tree size either way, by one byte or by a paste or
      // a cut; copies and cuts of tree lines, and the undo and redo of typing.
      {"TypingGrowsALineToTheTreeSize", [](Engine& e) { PlaceCaret(e.ed, 0, 6), Type(e.ed, "0123456789"); },
       [](Engine& e) { Type(e.ed, "a"); }},
      {"BackspaceShrinksALineBelowTheTreeSize", [](Engine& e) { PlaceCaret(e.ed, 0, 6), Type(e.ed, "0123456789a"); },
       key(VkBack)},
      {"PasteMakesAShortLineATree", [](Engine& e) { PlaceCaret(e.ed, 0, 3), Clipboard().SetAsText("0123456789abcdef"); },
       key('V', ssCtrl)},
      {"CutLeavesALongLineShort",
       [](Engine& e) {
         PlaceCaret(e.ed, 1, 1);
         e.ed.ExecuteKey(VkEnd, ssShift);
         for (int i = 0; i < 3; ++i) e.ed.ExecuteKey(VkLeft, ssShift);
       },
       key('X', ssCtrl)},
      {"CopyPartOfALongLine", [](Engine& e) { Select(e, {1, 100}, 0, 300); }, key('C', ssCtrl)},
      {"CutAWholeLongLine", [](Engine& e) { Select(e, {1, 1}, 1, 0); }, key('X', ssCtrl)},
      {"UndoACutOfALongLine", [](Engine& e) { Select(e, {1, 1}, 1, 0), e.ed.ExecuteKey('X', ssCtrl); },
       key('Z', ssCtrl)},
      {"UndoTypingInALongLine", [](Engine& e) { Type(e.ed, "xy"); }, key('Z', ssCtrl)},
      {"RedoTypingInALongLine", [](Engine& e) { Type(e.ed, "xy"), e.ed.Undo({}); }, key('Y', ssCtrl)},
  };
}

class FailingLongLineCommand : public FailingCommand {
 protected:
  SmallSizesScope sizes;
};

TEST_P(FailingLongLineCommand, EveryAllocationFailingLeavesTheEngineAsItWas) {
  TStringList l;
  l.SetText("short\r\n" + LongLine() + "\r\nnext\r\n" + LongLine() + "\r\n");
  ExpectAllOrNothing(StartLong, l.Text(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(LongLines, FailingLongLineCommand, ::testing::ValuesIn(LongLineCases()), CaseName());

// A file read under the western page and opened as Shift-JIS, its long lines
// summarized again as it opens, with each allocation of that failing in turn:
// the open still takes the file, and every line reads as one read under
// Shift-JIS, at every caret column and by find; without the failure every
// long line is summarized under the page in force.
TEST(FailingResummarize, LeavesEveryLineReadableAndRight) {
  SmallSizesScope sizes;
  CodePageScope sjis{932};
  std::string line;
  for (int i = 0; line.size() < 20 * SizeTuning().TreePieceBytes; ++i)
    line += i % 3 ? "\x82\tab\x81\x81\t" : "\x82\xA0\t\x95";
  const std::string file = "short\r\n" + line + "\r\n" + line.substr(1) + "\r\nend";
  Engine plain;
  plain.LoadBytes(file);
  auto readAsPlain = [&](Engine& e) {
    ASSERT_EQ(e.ed.Lines().Text(), plain.ed.Lines().Text());
    e.ed.Lines().CheckInvariants();
    for (int row = 0; row < plain.ed.LineCount(); ++row)
      for (long long col = 1; col <= static_cast<long long>(plain.ed.Line(row).size()) + 1; col += 7) {
        PlaceCaret(e.ed, row, col);
        PlaceCaret(plain.ed, row, col);
        ASSERT_EQ(CaretOf(e.ed), CaretOf(plain.ed)) << "row " << row << " column " << col;
        ASSERT_EQ(e.ed.FDisplayCol, plain.ed.FDisplayCol) << "row " << row << " column " << col;
      }
    for (const char* query : {"\t", "ab\x81", "\x81\t", "\xA0\t\x95\x82"}) {
      TTextSearch a(e.ed.Lines(), query, false, {1, 5}, TTextSearch::sdForward);
      TTextSearch b(plain.ed.Lines(), query, false, {1, 5}, TTextSearch::sdForward);
      a.Run();
      b.Run();
      ASSERT_EQ(a.Found(), b.Found()) << ::testing::PrintToString(std::string(query));
    }
  };
  for (const bool sticky : {false, true}) {
    for (long long n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n << (sticky ? " and after" : ""));
      Engine e;
      TLoadedFile read;
      {
        CodePageScope western{1252};
        TTextEditor::ReadFile(e.dir.Write("doc.txt", file), read);
      }
      bool fired = false;
      {
        ArmedFaults armed(n, sticky);
        e.ed.TakeFile(read);
        fired = faults::Fired();
      }
      readAsPlain(e);
      if (!fired) {
        EXPECT_GT(n, 1) << "the open allocates nothing to fail";
        for (int row = 0; row < e.ed.LineCount(); ++row)
          if (const TRope* tree = e.ed.Lines().View(row).Tree()) {
            EXPECT_TRUE(tree->Summarized()) << "row " << row;
          }
        break;
      }
    }
  }
}

// Find over long lines with each of its allocations failing in turn: it
// reports the failure or finds what it finds without one, never another text.
TEST(FailingFindInTrees, FailsOrFindsTheSame) {
  SmallSizesScope sizes;
  CodePageScope sjis{932};
  const std::string file = "x\r\n" + LongLine() + "\x82\xA0needle\t" + LongLine();
  Engine e;
  e.LoadBytes(file);
  for (const bool ignoreCase : {false, true})
    for (const auto dir : {TTextSearch::sdForward, TTextSearch::sdBackward}) {
      auto search = [&] {
        TTextSearch s(e.ed.Lines(), "NEEDLE\t\x82\xA0" "abc", ignoreCase, {1, 700}, dir);
        while (!s.Step(333)) {
        }
        return std::pair{s.Found(), s.Wrapped()};
      };
      const auto expected = search();
      EXPECT_EQ(expected.first.has_value(), ignoreCase);
      for (long long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocation " << n);
        bool fired = false;
        ArmedFaults armed(n, true);
        try {
          const auto found = search();
          fired = faults::Fired();
          faults::Disarm();
          EXPECT_EQ(found, expected);
        } catch (const EOutOfMemory&) {
          fired = true;
        } catch (const std::bad_alloc&) {
          fired = true;
        }
        if (!fired) break;
      }
    }
}

class AfterAFailure : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  void TearDown() override { faults::Disarm(); }
  Engine e;
};

// A deletion whose undo cannot get memory keeps its step: once memory is
// back, Ctrl+Z restores the text, and a failed redo keeps its step too.
TEST_F(AfterAFailure, UndoAndRedoKeepTheirStepUntilItHasRun) {
  e.LoadBytes(Document());
  Select(e, {0, 1}, 2000, 0);
  e.ed.ExecuteKey(VkDelete, {});
  const EngineSnapshot deleted = Snapshot(e.ed);
  {
    ArmedFaults armed(1, true);
    EXPECT_THROW(e.ed.ExecuteKey('Z', ssCtrl), std::exception);
  }
  EXPECT_EQ(Snapshot(e.ed), deleted);
  e.ed.ExecuteKey('Z', ssCtrl);
  EXPECT_TRUE(e.ed.Lines().Text() == Loaded()) << "the deletion was not undone";
  const EngineSnapshot undone = Snapshot(e.ed);
  {
    ArmedFaults armed(1, true);
    EXPECT_THROW(e.ed.ExecuteKey('Y', ssCtrl), std::exception);
  }
  EXPECT_EQ(Snapshot(e.ed), undone);
  e.ed.ExecuteKey('Y', ssCtrl);
  EXPECT_TRUE(Snapshot(e.ed) == deleted) << "the deletion was not redone";
}

// Selecting everything and deleting it when the undo text cannot be held:
// nothing moves, and the next key works.
TEST_F(AfterAFailure, ADeletionThatCannotKeepItsUndoTextChangesNothing) {
  e.LoadBytes(Document());
  Select(e, {0, 1}, 3001, 30);
  const EngineSnapshot before = Snapshot(e.ed);
  {
    ArmedFaults armed(1, true);
    EXPECT_THROW(e.ed.ExecuteKey(VkDelete, {}), std::exception);
  }
  EXPECT_EQ(Snapshot(e.ed), before);
  e.Paint();
  e.ed.ExecuteKey(VkHome, ssCtrl);
  Type(e.ed, "z");
  EXPECT_EQ(e.ed.Line(0).substr(0, 7), "zline 0");
  EXPECT_EQ(e.ed.LineCount(), 3000);
}

// A failed trail byte leaves its lead byte waiting, as before the byte; the
// window cancels it so the next key does not pair with it.
TEST_F(AfterAFailure, ALeadByteLeftWaitingCanBeCancelled) {
  ScopedLimits limits({16, 0});
  e.Load({"0123456789abcdef", "x"});
  e.ed.ExecuteKey(VkEnd, {});
  e.ed.KeyPressed(0x82);
  EXPECT_THROW(e.ed.KeyPressed(0xA0), EOutOfMemory);
  EXPECT_EQ(e.ed.FLeadByte, 0x82);
  e.ed.CancelLeadByte();
  e.ed.ExecuteKey(VkDown, {});
  e.ed.ExecuteKey(VkEnd, {});
  e.ed.KeyPressed('z');
  EXPECT_EQ(e.ed.Line(1), "xz");
}

// Edits past the line store's limits (lowered here: lines of at most 16 bytes,
// at most 8 lines) raise the loader's out-of-memory error and change nothing.
class Limits : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  ScopedLimits limits{{16, 8}};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
  Engine e;
};

TEST_F(Limits, TheLoaderAcceptsLinesAndDocumentsUpToTheLimits) {
  EXPECT_NO_THROW(e.Load({"0123456789abcdef", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(e.ed.LineCount(), 8);
  try {
    e.Load({"0123456789abcdefg"});
    FAIL() << "a line of 17 bytes loaded";
  } catch (const EOutOfMemory& err) {
    EXPECT_EQ(std::string(err.what()), "メモリが不足しています: 2 GiB を超える行は開けません");
  }
  try {
    e.Load({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    FAIL() << "nine lines loaded";
  } catch (const EOutOfMemory& err) {
    EXPECT_EQ(std::string(err.what()), "メモリが不足しています: 行が多すぎます");
  }
}

// Replacing a selection is undone in two steps; the document between them,
// the selection's head joined to its tail, must fit as well, or the edit
// could never be undone.
TEST_F(Limits, AReplacementWhoseUndoWouldPassTheLimitIsRefused) {
  e.Load({"aaaaaaaaaXXX", "YYYbbbbbbbbb"});
  PlaceCaret(e.ed, 0, 10);
  for (int i = 0; i < 7; ++i) e.ed.ExecuteKey(VkRight, ssShift);
  ASSERT_EQ(e.ed.FSelEnd, (TTextPos{1, 4}));
  const EngineSnapshot before = Snapshot(e.ed);
  clipboard.SetAsText("\r\n");
  EXPECT_THROW(e.ed.ExecuteKey('V', ssCtrl), EOutOfMemory);
  EXPECT_EQ(Snapshot(e.ed), before);
  EXPECT_THROW(e.ed.KeyPressed('\r'), EOutOfMemory);
  EXPECT_EQ(Snapshot(e.ed), before);
}

TEST_F(Limits, TypingAtTheEndOfTheLongestLine) {
  e.Load({"0123456789abcdef", "x"});
  e.ed.ExecuteKey(VkEnd, {});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 17}));
  const EngineSnapshot before = Snapshot(e.ed);
  for (char c : std::string("abc")) {
    EXPECT_THROW(e.ed.KeyPressed(static_cast<std::uint8_t>(c)), EOutOfMemory) << c;
    EXPECT_EQ(Snapshot(e.ed), before) << c;
  }
  e.ed.ExecuteKey(VkRight, {});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{1, 1}));
  e.ed.ExecuteKey(VkUp, {});
  e.ed.ExecuteKey(VkEnd, {});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 17}));
  // A pending lead byte waits; its character would not fit either.
  e.ed.KeyPressed(0x82);
  EXPECT_THROW(e.ed.KeyPressed(0xA0), EOutOfMemory);
  EXPECT_EQ(e.ed.FLeadByte, 0x82);
  EXPECT_EQ(e.ed.Line(0), "0123456789abcdef");
}

TEST_F(Limits, EditsThatWouldPassALimitChangeNothing) {
  struct Edit {
    const char* name;
    Lines doc;
    TTextPos caret;
    std::string clipboard;
    std::function<void(TTextEditor&)> act;
  };
  auto paste = [](TTextEditor& ed) { ed.ExecuteKey('V', ssCtrl); };
  const std::vector<Edit> edits = {
      {"EnterInAFullDocument", {"1", "2", "3", "4", "5", "6", "7", "8"}, {3, 2}, "",
       [](TTextEditor& ed) { ed.KeyPressed('\r'); }},
      {"PastingLinesIntoAFullDocument", {"head tail", "2", "3", "4", "5", "6", "7"}, {0, 5}, "a\r\nb\r\nc", paste},
      {"PastingMakesTheFirstLineTooLong", {"0123456789", "x"}, {0, 11}, "abcdefg\r\nz", paste},
      {"PastingMakesTheLastLineTooLong", {"0123456789"}, {0, 1}, "z\r\nabcdefg", paste},
      {"PastingOneLineMakesItTooLong", {"0123456789"}, {0, 4}, "abcdefg", paste},
      {"DeleteJoinsTwoLongLines", {"0123456789", "abcdefghij"}, {0, 11}, "",
       [](TTextEditor& ed) { ed.ExecuteKey(VkDelete, {}); }},
      {"BackspaceJoinsTwoLongLines", {"0123456789", "abcdefghij"}, {1, 1}, "",
       [](TTextEditor& ed) { ed.ExecuteKey(VkBack, {}); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    e.Load(edit.doc);
    Type(e.ed, "");
    PlaceCaret(e.ed, edit.caret.Row, edit.caret.Col);
    e.ed.EndSelection();
    clipboard.SetAsText(edit.clipboard);
    const EngineSnapshot before = Snapshot(e.ed);
    EXPECT_THROW(edit.act(e.ed), EOutOfMemory);
    EXPECT_EQ(Snapshot(e.ed), before);
    e.ed.Lines().CheckInvariants();
  }
}

}  // namespace
}  // namespace dbcs::testing
