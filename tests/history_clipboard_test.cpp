// Undo and redo through the recorded commands, and the clipboard commands with
// an in-process clipboard and with one that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

// Each byte is sent as its own key press, so a double-byte character arrives as a lead byte and
// then a trail byte; the cast to uint8_t keeps bytes above 0x7F from becoming negative.
void Type(TTextEditor& ed, std::string_view s) {
  for (char c : s) ed.KeyPressed(static_cast<std::uint8_t>(c));
}

// Returns null when the stack's top command is not a delete command, so tests can tell the two
// kinds of recorded command apart.
const TDeleteCommand* DeleteAt(const TObjectStack<TCommand>& s) {
  return dynamic_cast<const TDeleteCommand*>(s.Peek());
}
const TInsertCommand* InsertAt(const TObjectStack<TCommand>& s) {
  return dynamic_cast<const TInsertCommand*>(s.Peek());
}

// Members are built in declaration order, so code page 932 is already in force when the Engine is
// constructed.
class History : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  Engine e;
};

// Undo and Redo on empty stacks must leave the text and caret alone and must not invalidate the
// view.
TEST_F(History, EmptyStacksDoNothing) {
  e.Load({"abc"});
  e.ed.FCaretCol = 2;
  int inv = e.box.invalidations;
  e.ed.Undo({});
  e.ed.Redo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"abc"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 2}));
  EXPECT_EQ(e.box.invalidations, inv);
}

// Column numbers are 1-based: the typed "b" sits between columns 2 and 3, so undoing it is
// recorded as a delete from (0, 2) to (0, 3).
TEST_F(History, TypeTwoLettersUndoRedo) {
  Type(e.ed, "ab");
  ASSERT_EQ(e.ed.UndoStack().Count(), 2u);
  ASSERT_NE(DeleteAt(e.ed.UndoStack()), nullptr);
  EXPECT_EQ(DeleteAt(e.ed.UndoStack())->FFromPos, (TTextPos{0, 2}));
  EXPECT_EQ(DeleteAt(e.ed.UndoStack())->FToPos, (TTextPos{0, 3}));

  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"a"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 2}));
  EXPECT_EQ(e.ed.UndoStack().Count(), 1u);
  ASSERT_EQ(e.ed.RedoStack().Count(), 1u);
  // Undo turns the delete into its inverse insert on the redo stack, with the removed text "b" at
  // the same position.
  ASSERT_NE(InsertAt(e.ed.RedoStack()), nullptr);
  EXPECT_EQ(InsertAt(e.ed.RedoStack())->FPos, (TTextPos{0, 2}));
  EXPECT_EQ(InsertAt(e.ed.RedoStack())->FText, "b");
  EXPECT_TRUE(e.ed.FClearRedo);

  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{""});
  e.ed.Redo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"a"});
  EXPECT_EQ(e.ed.RedoStack().Count(), 1u);
  e.ed.Redo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"ab"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 3}));
  EXPECT_EQ(e.ed.UndoStack().Count(), 2u);
  EXPECT_EQ(e.ed.RedoStack().Count(), 0u);
  EXPECT_TRUE(e.ed.FClearRedo);
}

// Typing after an undo empties the redo stack, so the following Redo does nothing and "ac" stays.
TEST_F(History, NewChangeAfterUndoDropsRedo) {
  Type(e.ed, "ab");
  e.ed.Undo({});
  Type(e.ed, "c");
  EXPECT_EQ(e.ed.RedoStack().Count(), 0u);
  e.ed.Redo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"ac"});
}

// Typing over a selection records the deletion and the insertion as separate commands. The first
// undo removes "x" and leaves the caret at (0, 2); the second restores "bc" and puts the caret
// after it, at (0, 4).
TEST_F(History, TypingOverSelectionIsTwoSteps) {
  e.Load({"abcd"});
  e.ed.FCaretCol = 2;
  e.ed.ExecuteKey(VkRight, ssShift);
  e.ed.ExecuteKey(VkRight, ssShift);
  Type(e.ed, "x");
  EXPECT_EQ(LinesOf(e.ed), Lines{"axd"});
  EXPECT_EQ(e.ed.UndoStack().Count(), 2u);
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"ad"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 2}));
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"abcd"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 4}));
}

TEST_F(History, UndoOfDeletionsPutsCaretAfterRestoredText) {
  e.Load({"abc", "def", "ghi"});
  // This removes "c\r\ndef\r\ng", so undoing it puts the caret at the end of the restored text,
  // (2, 2).
  e.ed.DeleteText({0, 3}, {2, 2});
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "def", "ghi"}));
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{2, 2}));

  e.Load({"abc"});
  e.ed.FCaretCol = 2;
  // Delete at column 2 removes "b"; undoing it puts the caret after "b", at (0, 3).
  e.ed.ExecuteKey(VkDelete, 0);
  EXPECT_EQ(LinesOf(e.ed), Lines{"ac"});
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"abc"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 3}));
}

TEST_F(History, DoubleByteCharacterIsOneStep) {
  // Four bytes make two double-byte characters, and each character is one undo step even though it
  // arrives as two key presses.
  Type(e.ed, "\x82\xA0\x82\xA2");
  EXPECT_EQ(LinesOf(e.ed), Lines{"\x82\xA0\x82\xA2"});
  EXPECT_EQ(e.ed.UndoStack().Count(), 2u);
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"\x82\xA0"});
}

TEST_F(History, LongHistoryUndoesAndRedoesExactly) {
  e.Load({"start"});
  std::vector<std::string> texts{e.ed.Lines().Text()};
  // Keys follow i: when i % 3 == 2 Backspace is pressed; otherwise CR is typed when i % 7 == 0, a
  // tab when i % 5 == 0, and a double-byte character in all other cases. For example, i = 0 types
  // CR, i = 2 presses Backspace and i = 10 types a tab.
  for (int i = 0; i < 3000; ++i) {
    if (i % 3 == 2) {
      e.ed.ExecuteKey(VkBack, 0);
    } else {
      Type(e.ed, i % 7 == 0 ? "\r" : i % 5 == 0 ? "\t" : "\x82\xA0");
    }
    // A snapshot is kept only when the text changed. The check on the next line therefore also
    // requires that a key which changes nothing records no undo step.
    if (e.ed.Lines().Text() != texts.back()) texts.push_back(e.ed.Lines().Text());
  }
  const size_t steps = e.ed.UndoStack().Count();
  ASSERT_EQ(steps + 1, texts.size());
  for (size_t k = texts.size() - 1; k > 0; --k) {
    e.ed.Undo({});
    ASSERT_EQ(e.ed.Lines().Text(), texts[k - 1]) << k;
  }
  // One Undo past the oldest step finds an empty stack and must keep the first text.
  e.ed.Undo({});
  EXPECT_EQ(e.ed.Lines().Text(), texts[0]);
  for (size_t k = 1; k < texts.size(); ++k) {
    e.ed.Redo({});
    ASSERT_EQ(e.ed.Lines().Text(), texts[k]) << k;
  }
  EXPECT_EQ(e.ed.UndoStack().Count(), steps);
  EXPECT_EQ(e.ed.RedoStack().Count(), 0u);
}

// clip is declared before use, so the scope installs an existing clipboard and is destroyed before
// it.
class ClipboardCommands : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  TMemoryClipboard clip;
  ScopedClipboard use{&clip};
  Engine e;

  // Selects from `from` to `to` as Shift with movement keys would.
  void Select(TTextPos from, TTextPos to) {
    e.ed.FCaretRow = from.Row;
    e.ed.FCaretCol = from.Col;
    e.ed.BeginSelection();
    PlaceCaret(e.ed, to.Row, to.Col);
  }
};

TEST_F(ClipboardCommands, CopyAndCut) {
  const struct {
    const char* name;
    Lines before;
    TTextPos from, to;
    bool cut;
    std::string clip;  // empty: the clipboard keeps "old"
    Lines after;
    TTextPos caret;
    size_t undoSteps;
  } cases[] = {
      {"CopyWithoutSelection", {"abcd"}, {0, 3}, {0, 3}, false, "", {"abcd"}, {0, 3}, 0},
      {"CopyForward", {"abcd"}, {0, 2}, {0, 4}, false, "bc", {"abcd"}, {0, 4}, 0},
      {"CopyBackward", {"abcd"}, {0, 4}, {0, 2}, false, "bc", {"abcd"}, {0, 2}, 0},
      {"CopyEndsAtColumnOne", {"ab", "cd"}, {0, 2}, {1, 1}, false, "b\r\n", {"ab", "cd"}, {1, 1}, 0},
      {"CutThreeLines", {"abc", "def", "ghi"}, {0, 3}, {2, 2}, true, "c\r\ndef\r\ng", {"abhi"}, {0, 3}, 1},
      {"CutBackward", {"abc", "def"}, {1, 2}, {0, 2}, true, "bc\r\nd", {"aef"}, {0, 2}, 1},
      {"CutWithoutSelection", {"abcd"}, {0, 2}, {0, 2}, true, "", {"abcd"}, {0, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clipboard is reset to "old" in every case, so a command that writes nothing can be
    // recognised.
    clip.SetAsText("old");
    e.Load(c.before);
    Select(c.from, c.to);
    e.ed.ExecuteKey(c.cut ? 'X' : 'C', ssCtrl);
    EXPECT_EQ(clip.AsText(), c.clip.empty() ? "old" : c.clip);
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.caret);
    // After every copy or cut, with or without a selection, the selection is closed and both of
    // its ends sit on the caret.
    EXPECT_FALSE(e.ed.FSelecting);
    EXPECT_EQ(e.ed.FSelStart, c.caret);
    EXPECT_EQ(e.ed.FSelEnd, c.caret);
    EXPECT_EQ(e.ed.UndoStack().Count(), c.undoSteps);
  }
}

TEST_F(ClipboardCommands, Paste) {
  const struct {
    const char* name;
    Lines before;
    TTextPos from, to;  // the selection, or the caret when equal
    std::string clip;
    Lines after;
    TTextPos caret;
    size_t undoSteps;
  } cases[] = {
      {"OverSelection", {"abcd"}, {0, 2}, {0, 4}, "x", {"axd"}, {0, 3}, 2},
      {"EndsWithCrLf", {"abc"}, {0, 1}, {0, 1}, "p\r\nq\r\n", {"p", "q", "abc"}, {2, 1}, 1},
      {"ControlBytesKept", {"ab"}, {0, 2}, {0, 2}, "\x0C\t\x1B", {"a\x0C\t\x1B" "b"}, {0, 5}, 1},
      {"LoneLeadByteThenBreak", {"ab"}, {0, 2}, {0, 2}, "\x82\r\nz", {"a\x82", "zb"}, {1, 2}, 1},
      {"EmptyClipboardKeepsSelection", {"abcd"}, {0, 2}, {0, 4}, "", {"abcd"}, {0, 4}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clip.SetAsText(c.clip);
    e.Load(c.before);
    Select(c.from, c.to);
    e.ed.PasteText({});  // called directly: no selection bracket afterwards
    EXPECT_EQ(LinesOf(e.ed), c.after);
    EXPECT_EQ(CaretOf(e.ed), c.caret);
    EXPECT_EQ(e.ed.UndoStack().Count(), c.undoSteps);
    // An empty clipboard is a no-op: the selection stays open with its original ends.
    if (c.clip.empty()) {
      EXPECT_TRUE(e.ed.FSelecting);
      EXPECT_EQ(e.ed.FSelStart, c.from);
      EXPECT_EQ(e.ed.FSelEnd, c.to);
    } else {
      EXPECT_FALSE(e.ed.FSelecting);
    }
  }
}

TEST_F(ClipboardCommands, FailingClipboardChangesNothing) {
  FailingClipboard failing;
  ScopedClipboard useFailing(&failing);
  // For copy, cut and paste, the exception must propagate before anything changes: text,
  // selection, caret, undo stack and invalidation count all stay as they were.
  for (std::uint8_t key : {'C', 'X', 'V'}) {
    SCOPED_TRACE(static_cast<char>(key));
    e.Load({"abc", "def"});
    Select({0, 2}, {1, 2});
    int inv = e.box.invalidations;
    EXPECT_THROW(e.ed.ExecuteKey(key, ssCtrl), EClipboardException);
    EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "def"}));
    EXPECT_TRUE(e.ed.FSelecting);
    EXPECT_EQ(e.ed.FSelStart, (TTextPos{0, 2}));
    EXPECT_EQ(e.ed.FSelEnd, (TTextPos{1, 2}));
    EXPECT_EQ(CaretOf(e.ed), (TTextPos{1, 2}));
    EXPECT_EQ(e.ed.UndoStack().Count(), 0u);
    EXPECT_EQ(e.box.invalidations, inv);
    // With Shift as well the failure comes before the selection bracket ends.
    EXPECT_THROW(e.ed.ExecuteKey(key, ssCtrl | ssShift), EClipboardException);
    EXPECT_EQ(e.ed.FSelEnd, (TTextPos{1, 2}));
  }
}

// A paste from another program runs events while it waits for the text; a
// command run meanwhile (a screen reader's edit) may shorten the document
// before the read fails. The paste then leaves the caret where that command
// left it, not where it was before, which may lie past the end.
TEST_F(ClipboardCommands, APasteThatFailsAfterTheDocumentChangedLeavesASaneEngine) {
  // AsText edits the document before it fails, as a command run while the paste waits would do.
  // Replacing (0, 2)..(3, 2) with "x" turns four lines into "axkl", which leaves the selection (2,
  // 2)..(3, 4) beyond the end of the text.
  struct EditedThenFails : TClipboard {
    TTextEditor* ed = nullptr;
    std::string AsText() override {
      ed->ReplaceText({0, 2}, {3, 2}, "x");
      throw EClipboardException("clipboard busy");
    }
    void SetAsText(std::string_view) override {}
  } clipboard;
  clipboard.ed = &e.ed;
  ScopedClipboard useIt(&clipboard);
  e.Load({"abc", "def", "ghi", "jkl"});
  Select({2, 2}, {3, 4});
  EXPECT_THROW(e.ed.ExecuteKey('V', ssCtrl), EClipboardException);
  EXPECT_EQ(LinesOf(e.ed), Lines{"axkl"});
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 3}));  // where the edit left it
  e.ed.KeyPressed('y');
  // Painting after the failure must succeed even though the document is now shorter than the
  // selection taken before the paste.
  e.Paint();
  EXPECT_EQ(LinesOf(e.ed), Lines{"axykl"});
  e.ed.Undo({});
  e.ed.Undo({});
  EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "def", "ghi", "jkl"}));
}

TEST_F(ClipboardCommands, ZeroByteInClipboardEndsThePastedText) {
  struct RawClipboard : TClipboard {
    // The length 5 keeps the embedded zero; a plain literal would stop at it. The paste then keeps
    // only "ab".
    std::string AsText() override { return std::string("ab\0cd", 5); }
    void SetAsText(std::string_view) override {}
  } raw;
  ScopedClipboard useRaw(&raw);
  e.ed.PasteText({});
  EXPECT_EQ(LinesOf(e.ed), Lines{"ab"});
}

}  // namespace
}  // namespace dbcs::testing
