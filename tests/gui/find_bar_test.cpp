// The find bar and the window's shortcuts for find, go to line and select
// all, driven by Qt's key events on the real window: where the keys go, what
// the engine is left with, and what the bar says.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>

#include "FindBar.h"
#include "SmallSizesScope.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

class FindBarTest : public WindowTest {
 protected:
  TFindBar& Bar() { return *form->FindBar1; }
  // Ctrl+F, the query typed into the field.
  void OpenAndType(const QString& query) {
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().isVisible());
    ASSERT_EQ(QApplication::focusWidget(), Bar().FindField);
    Bar().FindField->selectAll();
    QTest::keyClicks(Bar().FindField, query);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  }
  // Waits for a search running between events to finish.
  void WaitForSearch() {
    for (int i = 0; i < 3000 && Bar().Searching(); ++i) QTest::qWait(10);
    ASSERT_FALSE(Bar().Searching());
  }
  TFoundText Selection() { return {Ed().FSelStart, Ed().FSelEnd}; }
};

TEST_F(FindBarTest, CtrlFEnterFindsAndSelectsAndEscapeGivesTheKeysBackToTheText) {
  Load({"one foo", "two foo bar", "three"});
  OpenAndType("foo");
  EXPECT_EQ(Bar().FindField->accessibleName(), "Find");
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"one foo", "two foo bar", "three"}));  // typed into the bar

  Key(Qt::Key_Return);
  EXPECT_EQ(Selection(), (TFoundText{{0, 5}, {0, 8}}));
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 8}));
  EXPECT_TRUE(Ed().FSelecting);
  EXPECT_EQ(QApplication::focusWidget(), Bar().FindField);  // Enter again finds the next
  Key(Qt::Key_Enter);
  EXPECT_EQ(Selection(), (TFoundText{{1, 5}, {1, 8}}));
  EXPECT_EQ(Status(), "Row:2 Col:8");
  EXPECT_EQ(Bar().Message->text(), "");

  Key(Qt::Key_Escape);
  EXPECT_FALSE(Bar().isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  EXPECT_EQ(Selection(), (TFoundText{{1, 5}, {1, 8}}));
  // The selection is the engine's: Shift+End extends it, typing replaces it.
  QTest::keyClick(form.get(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), (TFoundText{{1, 5}, {1, 12}}));
  QTest::keyClicks(form.get(), "X");
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"one foo", "two X", "three"}));
}

TEST_F(FindBarTest, NextPreviousWrapAndNoMatchAreSaidInTheBar) {
  Load({"foo a", "b foo"});
  OpenAndType("foo");
  Key(Qt::Key_Return);
  Key(Qt::Key_F3);
  EXPECT_EQ(Selection(), (TFoundText{{1, 3}, {1, 6}}));
  Key(Qt::Key_F3);  // past the end: from the start
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {0, 4}}));
  EXPECT_EQ(Bar().Message->text(), "Passed the end of the document; found from its start.");
  Key(Qt::Key_Return, Qt::ShiftModifier);  // before the selection: past the start, from the end
  EXPECT_EQ(Selection(), (TFoundText{{1, 3}, {1, 6}}));
  EXPECT_EQ(Bar().Message->text(), "Passed the start of the document; found from its end.");
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {0, 4}}));
  EXPECT_EQ(Bar().Message->text(), "");

  QTest::keyClicks(Bar().FindField, "x");
  Key(Qt::Key_Return);
  EXPECT_EQ(Bar().Message->text(), "\u201Cfoox\u201D was not found.");
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {0, 4}}));  // unchanged

  // Ignore case, a check box in the bar, kept off trail bytes.
  Bar().FindField->setText("FOO A");
  Key(Qt::Key_Return);
  EXPECT_EQ(Bar().Message->text(), "\u201CFOO A\u201D was not found.");
  Bar().IgnoreCase->setChecked(true);
  Key(Qt::Key_Return);
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {0, 6}}));
  EXPECT_EQ(Status(), "Row:1 Col:6");  // the status panel keeps its own text
}

TEST_F(FindBarTest, QueriesAreConvertedToTheCodePageAndMatchOnlyWholeCharacters) {
  // 表 is 0x95 0x5C in code page 932: its trail byte reads as '\'.
  Load({"\x95\x5C\\ \x95\x5C", "x"});
  OpenAndType(QString::fromUtf8("\\"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Selection(), (TFoundText{{0, 3}, {0, 4}}));
  Bar().FindField->setText(QString::fromUtf8("表"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Selection(), (TFoundText{{0, 5}, {0, 7}}));

  // A character the code page has no form for is not turned into '?'.
  Bar().FindField->setText(QString::fromUtf8("x한"));
  Key(Qt::Key_Return);
  EXPECT_EQ(Bar().Message->text(),
            QString::fromUtf8("Code page 932 has no \u201C한\u201D, so the text cannot occur in the document."));
  EXPECT_EQ(Selection(), (TFoundText{{0, 5}, {0, 7}}));

  // Text pasted with a line break matches across lines.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("表\nx"));
  Bar().FindField->clear();
  Key(Qt::Key_V, Qt::ControlModifier);
  Key(Qt::Key_Return);
  EXPECT_EQ(Selection(), (TFoundText{{0, 5}, {1, 2}}));
}

TEST_F(FindBarTest, KeysTypedInTheBarNeverReachTheDocument) {
  Load({"abc"});
  OpenAndType("a");
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Delete}) Key(key);
  QTest::keyClick(Bar().IgnoreCase, Qt::Key_A);
  QTest::keyClick(Bar().IgnoreCase, Qt::Key_Space);  // ticks the box
  EXPECT_TRUE(Bar().IgnoreCase->isChecked());
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(Ed().UndoStack().Count(), 0u);
  // Tab goes round the bar's own widgets.
  Bar().FindField->setFocus();
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Bar().IgnoreCase);
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Bar().FindField);
  // A click in the text gives it the keys; the bar stays.
  QTest::mouseClick(form->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  EXPECT_TRUE(Bar().isVisible());
  Bar().FindField->setFocus();
  // Ctrl+A in the field selects the field's text, not the document.
  Bar().FindField->setText("a");
  Bar().FindField->deselect();
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Bar().FindField->selectedText(), "a");
  EXPECT_FALSE(Ed().FSelecting);
}

TEST_F(FindBarTest, CtrlGGoesToALineAndSaysWhenTheNumberIsOutOfRange) {
  Load({"l1", "\tl2", "l3", "l4"});
  QTest::keyClick(form.get(), Qt::Key_End);
  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(Bar().isVisible());
  ASSERT_EQ(QApplication::focusWidget(), Bar().LineField);
  EXPECT_EQ(Bar().LineField->text(), "1");
  QTest::keyClicks(Bar().LineField, "2");
  Key(Qt::Key_Return);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{1, 1}));
  EXPECT_EQ(Ed().FDisplayCol, 1);
  EXPECT_FALSE(Bar().isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  EXPECT_EQ(Status(), "Row:2 Col:1");

  QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier);
  QTest::keyClicks(Bar().LineField, "99x");  // the field takes digits only
  EXPECT_EQ(Bar().LineField->text(), "99");
  Key(Qt::Key_Return);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{3, 1}));
  EXPECT_EQ(Bar().Message->text(), "There is no line 99; went to the last line, 4.");
  EXPECT_TRUE(Bar().isVisible());
  QTest::keyClicks(Bar().LineField, "0");
  Key(Qt::Key_Return);
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 1}));
  EXPECT_EQ(Bar().Message->text(), "Lines are numbered from 1; went to line 1.");
  Key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  QTest::keyClicks(form.get(), "z");
  EXPECT_EQ(Ed().Line(0), "zl1");
}

TEST_F(FindBarTest, CtrlASelectsTheWholeDocument) {
  Load({"ab", "cd"});
  QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {1, 3}}));
  EXPECT_EQ(CaretOf(Ed()), (TTextPos{1, 3}));
  EXPECT_TRUE(Ed().FSelecting);
  EXPECT_EQ(Status(), "Row:2 Col:3");
  QTest::keyClick(form.get(), Qt::Key_X, Qt::ControlModifier);  // cut: the whole text
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{""}));
}

// A long search runs between events: the window takes keys meanwhile, Escape
// stops it, and a change of the document drops it.
TEST_F(FindBarTest, ALongSearchCanBeStoppedAndIsDroppedWhenTheTextChanges) {
  // 64 MiB of lead bytes held as one string (a tree would find each
  // boundary from its piece's start): each candidate's character boundary is
  // read from before it, which takes many slices.
  TSizeTuning whole;
  whole.TreeLineBytes = size_t{1} << 40;
  const SmallSizesScope sizes(whole);
  std::string lead(size_t{64} << 20, '\x81');
  form->WMDropFiles(dir.Write("lead.txt", lead + "\\\r\nfoo"));
  const TFoundText before = Selection();
  OpenAndType("\\");
  Key(Qt::Key_Return);
  ASSERT_TRUE(Bar().Searching()) << "the search ended in its first slice";
  // Escape queued as the window system queues it: taken between two slices.
  QCoreApplication::postEvent(Bar().FindField, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  for (int i = 0; i < 3000 && Bar().isVisible(); ++i) QTest::qWait(1);
  EXPECT_FALSE(Bar().Searching());
  EXPECT_FALSE(Bar().isVisible());
  EXPECT_EQ(QApplication::focusWidget(), form.get());
  QTest::qWait(50);  // no slice left to run
  EXPECT_EQ(Selection(), before);

  OpenAndType("\\");
  Key(Qt::Key_Return);
  ASSERT_TRUE(Bar().Searching());
  form->FormKeyPress('y');  // an edit, as from a key or a screen reader
  WaitForSearch();
  EXPECT_EQ(Bar().Message->text(), "The text changed, so the search stopped.");
  EXPECT_EQ(Ed().Line(1), "foo");

  // Left alone it finishes.
  Bar().FindField->setText("fo");
  Key(Qt::Key_Return);
  WaitForSearch();
  EXPECT_EQ(Selection(), (TFoundText{{1, 1}, {1, 3}}));

  // Ctrl+A in the text stops a search too, and the bar no longer says it
  // is searching.
  Bar().FindField->setText("\\");
  Key(Qt::Key_Return);
  ASSERT_TRUE(Bar().Searching());
  QTest::mouseClick(form->PaintBox1, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), form.get());
  QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(Bar().Searching());
  EXPECT_EQ(Selection(), (TFoundText{{0, 1}, {1, 4}}));
  EXPECT_FALSE(Bar().Message->text().startsWith("Searching")) << Bar().Message->text().toStdString();

  // Escape in the text stops a search; the bar stays open and says so, and
  // the document and selection stay as they were.
  OpenAndType("\\");
  Key(Qt::Key_Return);
  ASSERT_TRUE(Bar().Searching());
  QTest::mouseClick(form->PaintBox1, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), form.get());
  const TFoundText selected = Selection();
  QCoreApplication::postEvent(form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  for (int i = 0; i < 3000 && Bar().Searching(); ++i) QTest::qWait(1);
  EXPECT_FALSE(Bar().Searching());
  EXPECT_TRUE(Bar().isVisible());
  EXPECT_EQ(Bar().Message->text(), QString::fromUtf8("The search for \u201C\\\u201D stopped."));
  QTest::qWait(50);  // no slice left to run
  EXPECT_EQ(Selection(), selected);
  EXPECT_EQ(Ed().Line(1), "foo");

  // A command that runs events in its middle (a paste read in the
  // background) holds the search: no slice runs until it is done.
  Bar().FindField->setFocus();
  Key(Qt::Key_Return);
  ASSERT_TRUE(Bar().Searching());
  {
    const TSearchRunner::THold held = Bar().HoldSearch();
    // As many rounds of events as would run the whole search slice by slice.
    for (int i = 0; i < 2000; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(Bar().Searching());
    EXPECT_EQ(Selection(), selected);
  }
  WaitForSearch();
  EXPECT_EQ(Ed().GetText(Ed().FSelStart, Ed().FSelEnd), "\\");  // found once let go
}

}  // namespace
}  // namespace dbcs::testing
