// Key sequences replayed on the real window through Qt's key events, compared
// with the document, caret, selection and status they should leave; plus the
// wheel, mouse presses and the input method.
#include <QInputMethodEvent>

#include "CaseName.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

// One user action on the window.
using Action = std::function<void(TForm1&)>;

// Returns an action that clicks the key through QTest `times` times, so one table entry can stand
// for a repeated key. A `times` of 0 clicks nothing.
Action Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1) {
  return [=](TForm1& f) {
    for (int i = 0; i < times; ++i) QTest::keyClick(&f, key, mods);
  };
}
// A key whose text is Text (what a keyboard layout produces, e.g. kana).
Action Typed(const char* utf8) {
  // Sends Key_unknown carrying only the UTF-8 text, so the window has to take the character from
  // the event's text and not from its key code.
  return [=](TForm1& f) {
    QTest::sendKeyEvent(QTest::Click, &f, Qt::Key_unknown, QString::fromUtf8(utf8), Qt::NoModifier);
  };
}
// Calls FormKeyPress with one raw byte and bypasses Qt's key events. This lets a lone lead byte
// such as 0x82 arrive with no trail byte behind it.
Action Char(std::uint8_t byte) {
  return [=](TForm1& f) { f.FormKeyPress(byte); };
}
// Builds a vertical wheel event at (10,10) inside the window with an angle delta of `delta`, and
// delivers it at once through sendEvent.
Action Wheel(int delta) {
  return [=](TForm1& f) {
    QWheelEvent e(QPointF(10, 10), f.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f, &e);
  };
}
const auto Shift = Qt::ShiftModifier;
const auto Ctrl = Qt::ControlModifier;

// One table case: lines to load, actions replayed in order, then the lines, caret and selection
// ends they must leave. Rows count from 0 and columns from 1, so {0, 1} is the start of the first
// line.
struct Row {
  const char* name;
  std::vector<std::string> doc;
  std::vector<Action> actions;
  std::vector<std::string> expected;
  TTextPos caret;
  TTextPos selStart, selEnd;
};

// Gives gtest the case's name to print in place of the raw struct bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class KeyTableTest : public WindowTest, public ::testing::WithParamInterface<Row> {};

// Each case starts from a freshly loaded document. Besides the text and positions, it checks the
// status line against the caret: {1, 3} must read "Row:2 Col:3". It also checks that focus stays
// on the window, which matters for Tab, and that the vertical scroll maximum is the line count
// plus 100.
TEST_P(KeyTableTest, ReplayedKeysLeaveTheExpectedState) {
  const Row& row = GetParam();
  Load(row.doc);
  for (const Action& a : row.actions) a(*form);
  EXPECT_EQ(LinesOf(Ed()), row.expected);
  EXPECT_EQ(CaretOf(Ed()), row.caret);
  EXPECT_EQ(Ed().FSelStart, row.selStart);
  EXPECT_EQ(Ed().FSelEnd, row.selEnd);
  EXPECT_EQ(Status(), QString::asprintf("Row:%d Col:%d", row.caret.Row + 1, row.caret.Col.Value()));
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  EXPECT_EQ(form->ScrollV->Max(), Ed().LineCount() + 100);
}

// Each kana is two bytes, so one caret step over it moves the column by 2. In "double-byte steps",
// Right twice reaches column 5 and Left returns to 3.
const std::string A = "\x82\xA0", I = "\x82\xA2", U = "\x82\xA4";  // あいう in code page 932

// Example row, "a pending lead byte joins the next key": 0x82 alone inserts nothing and the caret
// stays at column 1. The following 'a' then inserts both bytes, "\x82" "a", before "ab", leaving
// the caret at column 3.
INSTANTIATE_TEST_SUITE_P(Window, KeyTableTest, ::testing::Values(
    Row{"shift selection across lines", {"abc", "def"},
        {Key(Qt::Key_Right), Key(Qt::Key_Down, Shift), Key(Qt::Key_Right, Shift)},
        {"abc", "def"}, {1, 3}, {0, 2}, {1, 3}},
    Row{"shift selection backwards", {"abc", "def"},
        {Key(Qt::Key_Down), Key(Qt::Key_End), Key(Qt::Key_Up, Shift)},
        {"abc", "def"}, {0, 4}, {0, 4}, {1, 4}},
    Row{"an unshifted move ends the selection", {"abc"},
        {Key(Qt::Key_Right, Shift, 2), Key(Qt::Key_Left)},
        {"abc"}, {0, 2}, {0, 2}, {0, 2}},
    Row{"ctrl end then ctrl home", {"ab", "cd", "efg"},
        {Key(Qt::Key_End, Ctrl)}, {"ab", "cd", "efg"}, {2, 4}, {0, 1}, {0, 1}},
    Row{"ctrl home", {"ab", "cd", "efg"},
        {Key(Qt::Key_End, Ctrl), Key(Qt::Key_Home, Ctrl)}, {"ab", "cd", "efg"}, {0, 1}, {0, 1}, {0, 1}},
    Row{"backspace at a line start joins", {"ab", "cd"},
        {Key(Qt::Key_Down), Key(Qt::Key_Backspace)}, {"abcd"}, {0, 3}, {0, 1}, {0, 1}},
    Row{"delete at a line end joins", {"ab", "cd"},
        {Key(Qt::Key_End), Key(Qt::Key_Delete)}, {"abcd"}, {0, 3}, {0, 1}, {0, 1}},
    Row{"enter splits", {"abcd"},
        {Key(Qt::Key_Right, Qt::NoModifier, 2), Key(Qt::Key_Return)}, {"ab", "cd"}, {1, 1}, {0, 1}, {0, 1}},
    Row{"tab types a TAB and keeps the focus", {"x"},
        {Key(Qt::Key_Tab)}, {"\tx"}, {0, 2}, {0, 1}, {0, 1}},
    Row{"double-byte steps", {A + I + U},
        {Key(Qt::Key_Right, Qt::NoModifier, 2), Key(Qt::Key_Left)}, {A + I + U}, {0, 3}, {0, 1}, {0, 1}},
    Row{"double-byte backspace", {A + I + U},
        {Key(Qt::Key_End), Key(Qt::Key_Backspace)}, {A + I}, {0, 5}, {0, 1}, {0, 1}},
    Row{"double-byte delete", {A + I + U},
        {Key(Qt::Key_Right), Key(Qt::Key_Delete)}, {A + U}, {0, 3}, {0, 1}, {0, 1}},
    Row{"typed kana arrive as two bytes", {"ab"},
        {Key(Qt::Key_End), Typed("う")}, {"ab" + U}, {0, 5}, {0, 1}, {0, 1}},
    Row{"a pending lead byte waits for its trail", {"ab"},
        {Char(0x82)}, {"ab"}, {0, 1}, {0, 1}, {0, 1}},
    Row{"a pending lead byte joins the next key", {"ab"},
        {Char(0x82), Key(Qt::Key_A)}, {"\x82" "aab"}, {0, 3}, {0, 1}, {0, 1}},
    Row{"typing over a selection", {"abcdef"},
        {Key(Qt::Key_Right, Shift, 2), Key(Qt::Key_X)}, {"xcdef"}, {0, 2}, {0, 1}, {0, 1}},
    Row{"undo after typing over a selection", {"abcdef"},
        {Key(Qt::Key_Right, Shift, 2), Key(Qt::Key_X), Key(Qt::Key_Z, Ctrl, 2)},
        {"abcdef"}, {0, 3}, {0, 1}, {0, 1}},
    Row{"undo and redo runs", {""},
        {Key(Qt::Key_A), Key(Qt::Key_B), Key(Qt::Key_C), Key(Qt::Key_Z, Ctrl, 2), Key(Qt::Key_Y, Ctrl)},
        {"ab"}, {0, 3}, {0, 1}, {0, 1}},
    Row{"copy and paste", {"abc"},
        {Key(Qt::Key_End, Shift), Key(Qt::Key_C, Ctrl), Key(Qt::Key_End), Key(Qt::Key_V, Ctrl)},
        {"abcabc"}, {0, 7}, {0, 4}, {0, 4}},
    Row{"alt-held keys type nothing", {"ab"},
        {Key(Qt::Key_A, Qt::AltModifier), Key(Qt::Key_Z, Ctrl | Qt::AltModifier)}, {"ab"}, {0, 1}, {0, 1}, {0, 1}},
    Row{"escape types nothing", {"ab"},
        {Key(Qt::Key_Escape)}, {"ab"}, {0, 1}, {0, 1}, {0, 1}},
    Row{"wheel deltas", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"},
        {Wheel(-240), Wheel(60), Wheel(60), Wheel(-60), Wheel(120)},
        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}, {5, 1}, {0, 1}, {0, 1}},
    Row{"wheel past the end", {"0", "1", "2"},
        {Wheel(-360)}, {"0", "1", "2"}, {2, 1}, {0, 1}, {0, 1}}),
    CaseName());

// Fixture for the single tests below; it adds nothing to WindowTest.
class InputTest : public WindowTest {};

// A clipboard that cannot be opened.
class BrokenClipboard : public TClipboard {
 public:
  // The Japanese message is thrown so the test can find it unchanged in the error box. SetAsText
  // throws bad_alloc to show that an error without a message of its own still produces box text.
  std::string AsText() override { throw EClipboardException("クリップボードを開けません"); }
  void SetAsText(std::string_view) override { throw std::bad_alloc(); }
};

// A failed paste and a failed copy each show a box without stopping the window. Shift+End selected
// "abc", so Right collapses to column 4 and X gives "abcx" with the caret at column 5.
TEST_F(InputTest, AnEscapedErrorShowsInABoxAndTheWindowGoesOn) {
  BrokenClipboard broken;
  SetClipboard(&broken);
  Load({"abc"});
  const auto [title, text] = ErrorBoxOf([&] { QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier); });
  EXPECT_EQ(title, "dbcsedit");
  EXPECT_EQ(text, QString::fromUtf8("クリップボードを開けません"));
  QTest::keyClick(form.get(), Qt::Key_End, Qt::ShiftModifier);
  const auto [title2, text2] = ErrorBoxOf([&] { QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier); });
  EXPECT_FALSE(text2.isEmpty());  // out of memory has a message too
  SetClipboard(nullptr);
  QTest::keyClick(form.get(), Qt::Key_Right);
  QTest::keyClick(form.get(), Qt::Key_X);
  EXPECT_EQ(LinesOf(Ed()), std::vector<std::string>{"abcx"});
  EXPECT_EQ(Status(), "Row:1 Col:5");
}

// Visible rows are 340 / LineHeight + 1; a line height of 17 gives 21. Shift+PageDown extends the
// selection end to twice that row. Two PageUps from row `visible` stop at row 0, not below it.
TEST_F(InputTest, PageKeysMoveByTheVisibleRows) {
  std::vector<std::string> lines(60, "line");
  Load(lines);
  const int visible = 340 / Ed().LineHeight() + 1;
  QTest::keyClick(form.get(), Qt::Key_PageDown);
  EXPECT_EQ(Ed().FCaretRow, visible);
  QTest::keyClick(form.get(), Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(Ed().FSelEnd, (TTextPos{2 * visible, 1}));
  QTest::keyClick(form.get(), Qt::Key_PageUp);
  EXPECT_EQ(Ed().FCaretRow, visible);
  QTest::keyClick(form.get(), Qt::Key_PageUp);
  QTest::keyClick(form.get(), Qt::Key_PageUp);
  EXPECT_EQ(Ed().FCaretRow, 0);
}

// Only the row comes from the mouse; the column is the remembered one, 7, clamped to the line's
// end. The right click on row 2 ("abcdef") gives {2, 7} even at x=300. The middle click on "ab" at
// x=5 still gives {1, 3}. A double click below the text lands on the last row, "x", at {3, 2}.
TEST_F(InputTest, AnyMouseButtonPutsTheCaretOnTheLineUnderIt) {
  Load({"abcdef", "ab", "abcdef", "x"});
  form->FormKeyDown(VkEnd, TShiftState());  // remembered column 7
  View();
  const int lh = Ed().LineHeight();
  QTest::mouseClick(form->PaintBox1, Qt::RightButton, Qt::NoModifier, QPoint(300, 2 * lh + 3));
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{2, 7}));
  QTest::mouseClick(form->PaintBox1, Qt::MiddleButton, Qt::ShiftModifier, QPoint(5, lh + 1));
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{1, 3}));
  QTest::mouseDClick(form->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 20 * lh));
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{3, 2}));
  EXPECT_EQ(QApplication::focusWidget(), form.get());
}

// A pre-edit must change the picture but not the document or the undo stack; only the commit
// string is converted and inserted.
TEST_F(InputTest, CompositionShowsAtTheCaretAndOnlyTheCommitReachesTheDocument) {
  Load({"ab"});
  form->FormKeyDown(VkEnd, TShiftState());
  const QImage before = View();
  QInputMethodEvent compose(QString::fromUtf8("にほん"), {});
  QApplication::sendEvent(form.get(), &compose);
  EXPECT_EQ(form->PreeditText(), QString::fromUtf8("にほん"));
  const QImage during = View();
  EXPECT_NE(during, before);  // drawn over the view at the caret
  // The two character widths before the caret ("ab") match the earlier image, so the pre-edit is
  // drawn from the caret onward.
  const int w = QFontMetrics(ToQFont(WindowFont())).horizontalAdvance('a');
  EXPECT_EQ(during.copy(0, 0, 2 * w, Ed().LineHeight()), before.copy(0, 0, 2 * w, Ed().LineHeight()));
  EXPECT_EQ(LinesOf(Ed()), std::vector<std::string>{"ab"});
  EXPECT_FALSE(Ed().UndoStack().AtLeast(1));

  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本€"));
  QApplication::sendEvent(form.get(), &commit);
  EXPECT_EQ(form->PreeditText(), "");
  // 日 and 本 become two bytes each and €, absent from code page 932, becomes '?'. Five bytes after
  // "ab" put the caret at column 3 + 5 = 8.
  EXPECT_EQ(LinesOf(Ed()), std::vector<std::string>{"ab\x93\xFA\x96\x7B?"});  // no euro in 932
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 8}));
  EXPECT_EQ(View(), View());
}

TEST_F(InputTest, TheInputMethodIsToldTheCaretPointAndFont) {
  Load({"abc", "def"});
  form->FormKeyDown(VkDown, TShiftState());
  form->FormKeyDown(VkRight, TShiftState());
  View();
  EXPECT_TRUE(form->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_TRUE(form->inputMethodQuery(Qt::ImEnabled).toBool());
  // The caret's line slot, from the caret point less the margin, one line high.
  const QRect caret = form->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // After Down and Right the caret is at row 1, column 2. The reported rectangle starts at
  // CaretPoint mapped from PanelBack into the window, raised by LineMargin, and is one line high.
  EXPECT_EQ(caret.topLeft(), form->PanelBack->mapTo(form.get(), form->CaretPoint()) - QPoint(0, LineMargin));
  EXPECT_EQ(caret.height(), Ed().LineHeight());
  // CaretPoint for that position: x is one 'a' advance plus 1, and y is one line height plus
  // LineMargin plus 1.
  EXPECT_EQ(form->CaretPoint(), QPoint(QFontMetrics(ToQFont(WindowFont())).horizontalAdvance('a') + 1,
                                       Ed().LineHeight() + LineMargin + 1));
  // The input method must be told the window's own font, so its candidate text matches the view.
  EXPECT_EQ(form->inputMethodQuery(Qt::ImFont).value<QFont>(), form->font());
}

}  // namespace
}  // namespace dbcs::testing
