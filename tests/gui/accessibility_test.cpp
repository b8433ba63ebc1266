// The view as a screen reader sees it, on the offscreen platform: the text of
// the window of rows in view, offsets and boundaries on lines with double-byte
// characters, TABs, undecodable bytes and a lead byte waiting for its trail;
// the events each command sends; that the events always turn the text told
// before into the text offered after; and that a question costs what is on
// screen, however long the document or the line.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QStatusBar>

#include <malloc.h>

#include "WindowTestSupport.h"
#include "platform/qt/CodePageText.h"

namespace dbcs::testing {
namespace {

// What the view told, one line per event.
std::vector<std::string> g_events;
QObject* g_view = nullptr;

std::string Utf8(const QString& s) { return s.toStdString(); }

void Record(QAccessibleEvent* e) {
  if (!g_view || e->object() != g_view) return;
  switch (e->type()) {
    case QAccessible::TextInserted: {
      auto* t = static_cast<QAccessibleTextInsertEvent*>(e);
      g_events.push_back("insert " + std::to_string(t->changePosition()) + " " + Utf8(t->textInserted()));
      break;
    }
    case QAccessible::TextRemoved: {
      auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
      g_events.push_back("remove " + std::to_string(t->changePosition()) + " " + Utf8(t->textRemoved()));
      break;
    }
    case QAccessible::TextCaretMoved:
      g_events.push_back("caret " + std::to_string(static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition()));
      break;
    case QAccessible::TextSelectionChanged: {
      auto* t = static_cast<QAccessibleTextSelectionEvent*>(e);
      g_events.push_back("selection " + std::to_string(t->selectionStart()) + " " + std::to_string(t->selectionEnd()));
      break;
    }
    case QAccessible::Focus: g_events.push_back("focus"); break;
    default: break;
  }
}

class AccessibleViewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    g_view = form->PaintBox1;
    g_events.clear();
    // The offscreen platform has no accessibility bridge: the test listens.
    form->ViewText().Listening = [] { return true; };
    form->ViewText().Tell = [](QAccessibleEvent& e) { Record(&e); };
  }
  void TearDown() override {
    g_view = nullptr;
    WindowTest::TearDown();
  }

  QAccessibleInterface* View() { return QAccessible::queryAccessibleInterface(form->PaintBox1); }
  QAccessibleTextInterface* Text() { return View()->textInterface(); }
  QString All() { return Text()->text(0, Text()->characterCount()); }
  // Loads, paints, and forgets what that told.
  void Open(const std::vector<std::string>& lines) {
    Load(lines);
    Paint();
    g_events.clear();
  }
  void Paint() { form->PaintBox1->repaint(); }
  void Key(std::uint8_t key, TShiftState shift = {}) { form->FormKeyDown(key, shift); }
  void Type(std::string_view bytes) {
    for (char c : bytes) form->FormKeyPress(static_cast<std::uint8_t>(c));
  }
  // Events since the last call.
  std::vector<std::string> Told() { return std::exchange(g_events, {}); }
};

using Strings = std::vector<std::string>;

// --- The text and its offsets

TEST_F(AccessibleViewTest, IsAnEditableMultiLineTextNamedWithTheWindow) {
  QAccessibleInterface* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->role(), QAccessible::EditableText);
  EXPECT_NE(view->textInterface(), nullptr);
  EXPECT_NE(view->editableTextInterface(), nullptr);
  EXPECT_TRUE(view->state().multiLine);
  EXPECT_TRUE(view->state().editable);
  EXPECT_TRUE(view->state().focused) << "the window's keys all go to the text";
  EXPECT_EQ(view->text(QAccessible::Name), "Text");
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  EXPECT_EQ(window->text(QAccessible::Name), "Form1");
}

TEST_F(AccessibleViewTest, StatusPanelReadsRowAndColumn) {
  Open({"ab", "cd"});
  Key(VkDown);
  Key(VkRight);
  Status();
  QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(form->StatusPanel0);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text(QAccessible::Name), "Row:2 Col:2");
  EXPECT_FALSE(panel->text(QAccessible::Description).isEmpty());
}

struct LineCase {
  const char* name;
  std::string bytes;      // one line, CP932
  std::u16string text;    // what it reads as; '?' stands for the half-width mark
  int rights;             // Right presses from the line's start
  int caret;              // the caret offset then
  std::u16string atCaret; // the character there
};

std::u16string Marked(std::u16string s) {
  for (char16_t& c : s)
    if (c == u'?') c = UndecodableByteMark().unicode();
  return s;
}

TEST_F(AccessibleViewTest, LinesReadAsTheViewDecodesThem) {
  const LineCase cases[] = {
      {"ascii", "abc", u"abc", 2, 2, u"c"},
      {"double_byte", "\x93\xfa\x96\x7b" "x", u"日本x", 1, 1, u"本"},
      {"double_byte_then_ascii", "\x93\xfa\x96\x7b" "x", u"日本x", 2, 2, u"x"},
      {"tab_kept", "a\tb", u"a\tb", 1, 1, u"\t"},
      {"undecodable_single_byte", "a\x80" "b", u"a?b", 2, 2, u"b"},
      {"control_byte", "a\x01" "b", u"a?b", 1, 1, u"?"},
      {"undecodable_pair", "a\x85\x40" "b", u"a〓b", 2, 2, u"b"},
      {"lone_lead_at_end", "a\x82", u"a?", 1, 1, u"?"},
      {"half_width_kana", "\xb1\xb2", u"ｱｲ", 1, 1, u"ｲ"},
      {"empty", "", u"", 0, 0, u"\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open({c.bytes, "next"});
    for (int i = 0; i < c.rights; ++i) Key(VkRight);
    const QString line = QString::fromStdU16String(Marked(c.text));
    EXPECT_EQ(All(), line + "\nnext");
    EXPECT_EQ(Text()->cursorPosition(), c.caret);
    int start = -1, end = -1;
    EXPECT_EQ(Text()->textAtOffset(c.caret, QAccessible::CharBoundary, &start, &end),
              QString::fromStdU16String(Marked(c.atCaret)));
    // Back to the document: the offset of every character names its bytes.
    for (int o = 0; o <= line.size(); ++o) {
      Text()->setCursorPosition(o);
      EXPECT_EQ(Text()->cursorPosition(), o);
    }
  }
}

TEST_F(AccessibleViewTest, PendingLeadByteIsNoTextUntilItsTrailComes) {
  Open({"ab"});
  Key(VkEnd);
  Told();
  Type("\x82");
  EXPECT_EQ(All(), "ab");
  EXPECT_EQ(Text()->cursorPosition(), 2);
  EXPECT_EQ(Told(), Strings{});
  Type("\xa0");
  EXPECT_EQ(All(), "abあ");
  EXPECT_EQ(Told(), (Strings{"insert 2 あ", "caret 3"}));
}

TEST_F(AccessibleViewTest, BoundariesByCharacterWordAndLine) {
  Open({"one two", "\x93\xfa\x96\x7b three", "four"});
  int s = -1, e = -1;
  // "one two\n日本 three\nfour": the second line starts at 8.
  EXPECT_EQ(Text()->textAtOffset(9, QAccessible::CharBoundary, &s, &e), "本");
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(9, 10));
  EXPECT_EQ(Text()->textBeforeOffset(9, QAccessible::CharBoundary, &s, &e), "日");
  EXPECT_EQ(Text()->textAfterOffset(9, QAccessible::CharBoundary, &s, &e), " ");
  EXPECT_EQ(Text()->textAtOffset(12, QAccessible::WordBoundary, &s, &e), "three");
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(11, 16));
  EXPECT_EQ(Text()->textAtOffset(4, QAccessible::WordBoundary, &s, &e), "two");
  EXPECT_TRUE(Text()->textAtOffset(9, QAccessible::LineBoundary, &s, &e).startsWith("日本 three"));
  EXPECT_EQ(s, 8);
  EXPECT_TRUE(Text()->textBeforeOffset(9, QAccessible::LineBoundary, &s, &e).startsWith("one two"));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(Text()->textAfterOffset(9, QAccessible::LineBoundary, &s, &e), "four");
  EXPECT_EQ(s, 17);
}

TEST_F(AccessibleViewTest, SelectionInOffsets) {
  Open({"ab\x93\xfa" "cd"});
  Key(VkRight);
  Key(VkRight, ssShift);
  Key(VkRight, ssShift);
  EXPECT_EQ(Told(), (Strings{"caret 1", "caret 2", "selection 1 2", "caret 3", "selection 1 3"}));
  int s = -1, e = -1;
  ASSERT_EQ(Text()->selectionCount(), 1);
  Text()->selection(0, &s, &e);
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 3));
  EXPECT_EQ(Text()->text(s, e), "b日");
}

// The frame drawn around the text is a panel: a screen reader takes a frame
// for a window, and ignores the caret of a text it finds outside the
// active window.
TEST_F(AccessibleViewTest, TheFrameAroundTheTextIsAPanel) {
  QAccessibleInterface* around = View()->parent();
  ASSERT_NE(around, nullptr);
  EXPECT_EQ(around->role(), QAccessible::Pane);
  EXPECT_EQ(around->object(), form->PaintBox1->parentWidget());
}

// The window's keys all go to the text, so the text is told as focused
// whenever the window takes the focus.
TEST_F(AccessibleViewTest, FocusOnTheWindowIsToldAsFocusOnTheText) {
  form->clearFocus();
  Told();
  form->setFocus();
  WaitUntil([] { return !g_events.empty(); });
  EXPECT_EQ(Told(), Strings{"focus"});
}

// A screen reader's own edits are undoable steps like a key's, told alike.
TEST_F(AccessibleViewTest, EditsThroughTheInterface) {
  Open({"a\x93\xfa" "b", "cd"});
  QAccessibleEditableTextInterface* edit = View()->editableTextInterface();
  edit->insertText(2, QStringLiteral("本x"));
  EXPECT_EQ(LinesOf(Ed()), (Strings{"a\x93\xfa\x96\x7b" "xb", "cd"}));
  EXPECT_EQ(Told(), (Strings{"insert 2 本x", "caret 4"}));
  edit->deleteText(1, 3);
  EXPECT_EQ(LinesOf(Ed()), (Strings{"axb", "cd"}));
  EXPECT_EQ(Told(), (Strings{"remove 1 日本", "caret 1"}));
  edit->replaceText(3, 5, QStringLiteral("-"));  // the line break and "c"
  EXPECT_EQ(LinesOf(Ed()), (Strings{"axb-d"}));
  Key('Z', ssCtrl);  // a replacement is one step
  EXPECT_EQ(LinesOf(Ed()), (Strings{"axb", "cd"}));
  Key('Y', ssCtrl);
  EXPECT_EQ(LinesOf(Ed()), (Strings{"axb-d"}));
  Key('Z', ssCtrl);
  Text()->setSelection(0, 4, 6);
  EXPECT_EQ(Ed().GetText(Ed().FSelStart, Ed().FSelEnd), "cd");
  Text()->setCursorPosition(1);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 2}));
  EXPECT_EQ(Text()->selectionCount(), 0);
}

// --- Events of each command

struct CommandCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void(AccessibleViewTest&)> before;  // leaves the caret or selection in place
  std::function<void(AccessibleViewTest&)> command;
  Strings told;
};

class AccessibleCommandTest : public AccessibleViewTest {
 public:
  using AccessibleViewTest::Key;
  using AccessibleViewTest::Type;
};

TEST_F(AccessibleCommandTest, EachEditTellsItsTextThenTheCaret) {
  using T = AccessibleViewTest;
  auto right = [](int n) { return [n](T& t) { for (int i = 0; i < n; ++i) static_cast<AccessibleCommandTest&>(t).Key(VkRight); }; };
  auto key = [](std::uint8_t k, TShiftState s = {}) { return [k, s](T& t) { static_cast<AccessibleCommandTest&>(t).Key(k, s); }; };
  auto type = [](std::string b) { return [b](T& t) { static_cast<AccessibleCommandTest&>(t).Type(b); }; };
  auto seq = [](std::vector<std::function<void(T&)>> fs) -> std::function<void(T&)> {
    return [fs](T& t) { for (auto& f : fs) f(t); };
  };
  auto selectTwo = seq({right(1), key(VkRight, ssShift), key(VkRight, ssShift)});
  const CommandCase cases[] = {
      {"type_ascii", {"ab"}, right(1), type("x"), {"insert 1 x", "caret 2"}},
      {"type_after_same_letter", {"aab"}, right(1), type("a"), {"insert 1 a", "caret 2"}},
      {"type_double_byte", {"ab"}, right(2), type("\x93\xfa"), {"insert 2 日", "caret 3"}},
      {"enter", {"ab", "cd"}, right(1), seq({key(VkReturn), type("\r")}), {"insert 1 \n", "caret 2"}},
      {"backspace_double_byte", {"a\x93\xfa" "b"}, right(2), key(VkBack), {"remove 1 日", "caret 1"}},
      {"backspace_joins_lines", {"ab", "cd"}, seq({key(VkDown), key(VkHome)}), key(VkBack),
       {"remove 2 \n", "caret 2"}},
      {"delete_double_byte", {"a\x93\xfa" "b"}, right(1), key(VkDelete), {"remove 1 日"}},
      {"delete_joins_lines", {"ab", "cd"}, key(VkEnd), key(VkDelete), {"remove 2 \n"}},
      {"cut", {"a\x93\xfa" "bc"}, selectTwo, key('X', ssCtrl), {"remove 1 日b", "caret 1", "selection 1 1"}},
      {"paste", {"a\x93\xfa" "bc"}, seq({selectTwo, key('C', ssCtrl), key(VkEnd)}), key('V', ssCtrl),
       {"insert 4 日b", "caret 6"}},
      {"paste_over_selection", {"abcd"}, seq({right(1), key(VkRight, ssShift), key('C', ssCtrl), key(VkRight, ssShift)}),
       key('V', ssCtrl), {"remove 2 c", "insert 2 b", "selection 3 3"}},
      {"undo_typing", {"ab"}, seq({right(1), type("x")}), key('Z', ssCtrl), {"remove 1 x", "caret 1"}},
      {"redo_typing", {"ab"}, seq({right(1), type("x"), key('Z', ssCtrl)}), key('Y', ssCtrl),
       {"insert 1 x", "caret 2"}},
      {"undo_line_join", {"ab", "cd"}, seq({key(VkEnd), key(VkDelete)}), key('Z', ssCtrl),
       {"insert 2 \n", "caret 3"}},
      {"caret_only", {"a\x93\xfa" "b"}, right(1), key(VkRight), {"caret 2"}},
      {"caret_to_next_line", {"ab", "cd"}, right(1), key(VkDown), {"caret 4"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.lines);
    c.before(*this);
    Told();
    c.command(*this);
    // Told at once, after the engine's change, before any paint.
    EXPECT_EQ(Told(), c.told);
  }
}

// The events, applied to the text offered before a command, give the text
// offered after it, whatever the command does to the rows in view: a screen
// reader that follows them never reads stale offsets.
TEST_F(AccessibleViewTest, EventsTurnTheOldTextIntoTheNew) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back("line " + std::to_string(i) + " \x93\xfa\x96\x7b\tend");
  Open(lines);
  QString mirror = All();
  auto follow = [&](const char* what) {
    SCOPED_TRACE(what);
    for (const std::string& e : Told()) {
      const QString ev = QString::fromStdString(e);
      const QString kind = ev.section(' ', 0, 0);
      if (kind != "insert" && kind != "remove") continue;
      const int at = ev.section(' ', 1, 1).toInt();
      const QString text = ev.mid(kind.size() + 1 + ev.section(' ', 1, 1).size() + 1);
      ASSERT_LE(at, mirror.size()) << e;
      if (kind == "insert") {
        mirror.insert(at, text);
      } else {
        ASSERT_EQ(mirror.mid(at, text.size()), text) << e;
        mirror.remove(at, text.size());
      }
    }
    ASSERT_EQ(mirror, All());
    ASSERT_LE(Text()->cursorPosition(), mirror.size());
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"down_past_the_view", [&] { for (int i = 0; i < 40; ++i) { Key(VkDown); Paint(); } }},
      {"page_down", [&] { Key(VkNext); Paint(); }},
      {"enter_at_the_bottom", [&] { for (int i = 0; i < 30; ++i) { Key(VkReturn); Type("\r"); Paint(); } }},
      {"backspace_at_the_top", [&] { Key(VkPrior); Paint(); Key(VkHome); for (int i = 0; i < 30; ++i) { Key(VkBack); Paint(); } }},
      {"wheel", [&] { form->FormMouseWheel(-360); Paint(); form->FormMouseWheel(600); Paint(); }},
      {"paste_many_lines", [&] { Key(VkHome, ssCtrl); Key(VkEnd, ssCtrl | ssShift); Key('C', ssCtrl); Key(VkEnd, ssCtrl); Key('V', ssCtrl); Paint(); }},
      {"undo_far_away", [&] { Key(VkHome, ssCtrl); Paint(); Key('Z', ssCtrl); Paint(); }},
      {"redo", [&] { Key('Y', ssCtrl); Paint(); }},
      {"document_end", [&] { Key(VkEnd, ssCtrl); Paint(); Key(VkHome, ssCtrl); Paint(); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    follow(what);
  }
}

// --- Bounded work

// A document of many lines with one line of 8 MiB, half of it double-byte:
// a question, at the document's end or anywhere along the long line, decodes
// no more than the rows in view, each cut to the window's width.
TEST_F(AccessibleViewTest, QuestionsCostWhatIsOnScreen) {
  std::string longLine;
  while (longLine.size() < (std::size_t{8} << 20)) longLine += "\x93\xfa" "ab\x96\x7b\t";
  std::vector<std::string> lines(200000, "short line");
  lines[100] = longLine;
  Open(lines);
  const long long rows = Ed().VisibleRows();
  const long long bound = (2 * rows + 2) * static_cast<long long>(kLineWindowBytes + 64);
  auto ask = [&](const char* what) {
    SCOPED_TRACE(what);
    const long long before = WindowBytesDecoded();
    form->ViewText().Sync();
    const int caret = Text()->cursorPosition();
    int s = 0, e = 0;
    const QString here = Text()->textAtOffset(caret, QAccessible::CharBoundary, &s, &e);
    Text()->textAtOffset(caret, QAccessible::LineBoundary, &s, &e);
    EXPECT_LE(WindowBytesDecoded() - before, bound);
    return here;
  };
  ask("start");
  Key(VkEnd, ssCtrl);
  ask("document end");
  Key(VkHome, ssCtrl);
  for (int i = 0; i < 100; ++i) Key(VkDown);
  Key(VkEnd);
  EXPECT_EQ(ask("long line end"), "");
  Key(VkLeft);
  EXPECT_EQ(ask("before the long line's end"), "\t");
  Key(VkLeft);
  EXPECT_EQ(ask("two before"), "本");
  // The middle, by the column rule of Up and Down from a line of the same bytes.
  Key(VkHome);
  for (int i = 0; i < 3000; ++i) Key(VkRight);
  EXPECT_EQ(ask("past the first window's width"), "日");
}

// Every question a reader asks while it reads (each boundary at, before and
// after the caret, and the attribute run there), on a 100 MiB line among
// short ones: each decodes no more than the rows in view, each cut to the
// window's width, at the line's start, middle and end and at the
// document's end; the run at the caret is the row part in view.
TEST_F(AccessibleViewTest, EveryQuestionCostsWhatIsOnScreenOnA100MiBLine) {
  std::string longLine;
  longLine.reserve((std::size_t{100} << 20) + 16);
  while (longLine.size() < (std::size_t{100} << 20)) longLine += "\x93\xfa" "ab cd.\x96\x7b\t";
  std::vector<std::string> lines(1000, "short line");
  lines[10] = std::move(longLine);
  Open(lines);
  const long long rows = Ed().VisibleRows();
  const long long bound = (2 * rows + 2) * static_cast<long long>(kLineWindowBytes + 64);
  using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
  const Ask asks[] = {&QAccessibleTextInterface::textAtOffset, &QAccessibleTextInterface::textBeforeOffset,
                      &QAccessibleTextInterface::textAfterOffset};
  const QAccessible::TextBoundaryType types[] = {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                 QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                                                 QAccessible::ParagraphBoundary};
  auto askAll = [&](const char* where) {
    SCOPED_TRACE(where);
    form->ViewText().Sync();
    const int caret = Text()->cursorPosition();
    for (Ask ask : asks) {
      for (QAccessible::TextBoundaryType type : types) {
        const long long before = WindowBytesDecoded();
        int s = 0, e = 0;
        (Text()->*ask)(caret, type, &s, &e);
        EXPECT_LE(WindowBytesDecoded() - before, bound) << "boundary " << type;
      }
    }
    const long long before = WindowBytesDecoded();
    int s = 0, e = 0;
    Text()->attributes(caret, &s, &e);
    EXPECT_LE(WindowBytesDecoded() - before, bound);
    EXPECT_LE(e - s, static_cast<int>(kLineWindowBytes) + 1) << "a run longer than a row part in view";
    EXPECT_LE(s, caret);
    EXPECT_GE(e, caret);
  };
  for (int i = 0; i < 10; ++i) Key(VkDown);
  askAll("long line start");
  for (int i = 0; i < 5000; ++i) Key(VkRight);
  askAll("inside the long line");
  Key(VkEnd);
  askAll("long line end");
  Key(VkEnd, ssCtrl);
  askAll("document end");
}

// Bytes taken from the allocator and not given back, as the C library counts
// them (large blocks are mapped, and counted apart).
long long HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// A long line is held as a tree of pieces: a screen reader's questions on it,
// and an edit it asks for within the row, read the stretch in view and leave
// no copy of the line behind.
TEST_F(AccessibleViewTest, QuestionsOnALongLineLeaveNoCopyOfIt) {
  const std::size_t size = std::size_t{64} << 20;
  std::string longLine;
  longLine.reserve(size + 16);
  while (longLine.size() < size) longLine += "\x93\xfa" "ab cd.\t";
  form->ViewText().Listening = [] { return false; };  // nothing read yet
  Open({"short line", longLine, "short line"});
  const std::size_t bytes = longLine.size();
  std::string().swap(longLine);
  PlaceCaret(Ed(), 1, static_cast<long long>(size / 2) + 1);
  form->FormKeyPress('x');  // the line changes: no copy of it made before is current
  Paint();
  const long long before = HeapInUse();
  form->ViewText().Listening = [] { return true; };
  form->ViewText().Sync();
  const int caret = Text()->cursorPosition();
  int s = 0, e = 0;
  Text()->textAtOffset(caret, QAccessible::WordBoundary, &s, &e);
  Text()->setCursorPosition(caret + 3);
  Text()->setSelection(0, caret - 5, caret + 5);
  View()->editableTextInterface()->insertText(caret, QStringLiteral("y"));
  Paint();
  Text()->textAtOffset(Text()->cursorPosition(), QAccessible::LineBoundary, &s, &e);
  EXPECT_LT(HeapInUse() - before, static_cast<long long>(size / 4)) << "a question copied the line";
  EXPECT_EQ(Ed().LineView(1).Size(), bytes + 2);  // both edits made
}

}  // namespace
}  // namespace dbcs::testing
