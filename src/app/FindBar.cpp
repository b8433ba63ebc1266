/*
 * Builds the find and go-to-line bar under the form's text view and puts the form's Ctrl+F, F3,
 * Shift+F3, Ctrl+G and Ctrl+A shortcuts on it. Find turns the query into bytes of the active code
 * page, makes a TTextSearch from the caret or the selection, and hands it to FRunner; when the
 * runner finishes it calls Found, which selects the match. A revision taken at the start drops the
 * search once the editor's text changes. Commands that move the caret end with Told, so the view
 * syncs and repaints. Say writes only the bar's own message label.
 */
#include "FindBar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <algorithm>

#include "Unit1.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/HandlerGuard.h"

namespace dbcs {
namespace {

// A query as a message shows it: line breaks as ↵, a long one cut short.
QString Quoted(QString text) {
  // The CRLF pair is replaced first so it becomes one ↵ rather than two: "a\r\nb" shows as "a↵b".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
  text.replace(QLatin1Char('\r'), QChar(0x21B5));
  text.replace(QLatin1Char('\n'), QChar(0x21B5));
  // Past 40 characters the first 40 are kept and an ellipsis follows; the result is then wrapped
  // in curly quotes.
  if (text.size() > 40) text = text.left(40) + QChar(0x2026);
  return QChar(0x201C) + text + QChar(0x201D);
}

}  // namespace

TFindBar::TFindBar(TForm1& Form) : QWidget(&Form), FForm(Form), FView(Form.PaintBox1) {
  FindLabel = new QLabel(QStringLiteral("Find:"), this);
  FindField = new QLineEdit(this);
  FindField->setAccessibleName(QStringLiteral("Find"));
  FindLabel->setBuddy(FindField);
  IgnoreCase = new QCheckBox(QStringLiteral("Ignore case"), this);
  LineLabel = new QLabel(QStringLiteral("Line:"), this);
  LineField = new QLineEdit(this);
  LineField->setAccessibleName(QStringLiteral("Line"));
  // At most 18 digits (below 10^18), so toLongLong in GoToLine cannot overflow; an empty field is
  // accepted and fails there with a message.
  LineField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), LineField));
  LineField->setMaximumWidth(120);
  LineLabel->setBuddy(LineField);
  Message = new QLabel(this);
  Message->setAccessibleDescription(QStringLiteral("Find bar message"));
  // Plain text, so a quoted query is never read as markup.
  Message->setTextFormat(Qt::PlainText);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(FindLabel);
  row->addWidget(FindField, 2);
  row->addWidget(IgnoreCase);
  row->addWidget(LineLabel);
  row->addWidget(LineField);
  row->addWidget(Message, 3);
  hide();

  // Below the view, above the status bar: the view and the bar share the
  // central area, the view keeping all of it while the bar is closed.
  auto* central = new QWidget(&Form);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // takeCentralWidget lifts out the form's view; stretch 1 gives it all spare height, the bar only
  // its own.
  column->addWidget(Form.takeCentralWidget(), 1);
  column->addWidget(this);
  Form.setCentralWidget(central);

  // Clicks on the view are watched; see eventFilter.
  FView->installEventFilter(this);
  // Editing the query clears a message about the old one.
  connect(FindField, &QLineEdit::textEdited, this, [this] { Say({}); });
  FRunner.OnDone = [this](const TTextSearch& Search) { RunGuarded([&] { Found(Search); }); };
  FRunner.OnDropped = [this] { Say(QStringLiteral("The text changed, so the search stopped.")); };

  // Each shortcut is owned by the form, not the bar, so it fires while the bar is hidden; it
  // clears the form's notice first.
  const auto shortcut = [&Form](QKeySequence keys, auto slot) {
    new QShortcut(keys, &Form, [&Form, slot] {
      Form.ClearNotice();  // a key, as any other
      RunGuarded(slot);
    });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { OpenFind(); });
  shortcut(QKeySequence(Qt::Key_F3), [this] { FindNext(); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindPrevious(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { OpenGoToLine(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll(); });
}

TFindBar::~TFindBar() = default;

// Find mode shows the query field and Ignore case, Line mode only the line field; the message
// label shows in both.
void TFindBar::Show(TMode Mode) {
  FMode = Mode;
  const bool find = Mode == TMode::Find;
  FindLabel->setVisible(find);
  FindField->setVisible(find);
  IgnoreCase->setVisible(find);
  LineLabel->setVisible(!find);
  LineField->setVisible(!find);
  show();
}

void TFindBar::Say(const QString& Text) {
  if (Message->text() != Text) Message->setText(Text);
}

void TFindBar::Told() {
  FForm.ViewText().Sync();
  FForm.PaintBox1->update();
}

void TFindBar::OpenFind() {
  // Coming from Line mode the line range message is cleared; reopening Find keeps its own message.
  if (FMode != TMode::Find) Say({});
  Show(TMode::Find);
  FindField->setFocus(Qt::ShortcutFocusReason);
  FindField->selectAll();
}

void TFindBar::OpenGoToLine() {
  if (!Editor) return;
  // Going to a line moves the caret, so a running search is dropped, with no handler told.
  FRunner.Cancel();
  Show(TMode::Line);
  // FCaretRow counts from 0; the field shows lines from 1.
  LineField->setText(QString::number(Editor->FCaretRow + 1));
  LineField->setFocus(Qt::ShortcutFocusReason);
  LineField->selectAll();
  Say(QStringLiteral("Go to a line from 1 to %1.").arg(Editor->LineCount()));
}

void TFindBar::FindNext() { Find(TTextSearch::sdForward); }
void TFindBar::FindPrevious() { Find(TTextSearch::sdBackward); }

void TFindBar::Find(TTextSearch::TDirection Direction) {
  if (!Editor) return;
  if (FMode != TMode::Find || isHidden()) Show(TMode::Find);
  const QString text = FindField->text();
  if (text.isEmpty()) {
    Say(QStringLiteral("Type the text to find."));
    FindField->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  QString missing;
  // Fails when a character has no form in the code page; that text is put in missing.
  const std::optional<std::string> bytes = FromUnicodeExactly(text, &missing);
  if (!bytes) {
    // Cancelled so an earlier search cannot report after this message.
    FRunner.Cancel();
    Say(QStringLiteral("Code page %1 has no %2, so the text cannot occur in the document.")
            .arg(ActiveCodePage().Number)
            .arg(Quoted(missing)));
    return;
  }
  TTextEditor& ed = *Editor;
  const TTextPos caret{ed.FCaretRow, ed.FCaretCol};
  // Previous: the match before the selection, so the one found last is passed.
  const TTextPos from = Direction == TTextSearch::sdBackward && ed.FSelecting ? ed.FSelStart : caret;
  // Made before anything is said or dropped: a search that cannot be made
  // (out of memory) leaves the bar and a search under way as they were.
  auto search = std::make_unique<TTextSearch>(ed.Lines(), *bytes, IgnoreCase->isChecked(), from, Direction);
  FQuery = text;
  FDirection = Direction;
  Say(QStringLiteral("Searching for %1\u2026").arg(Quoted(text)));
  // Before each slice the runner compares the editor's revision with this one; any edit, or the
  // editor going away, drops the search with OnDropped's message.
  const std::uint64_t revision = ed.Revision();
  FRunner.Start(std::move(search), [revision] { return Editor && Editor->Revision() == revision; });
}

void TFindBar::Found(const TTextSearch& Search) {
  const std::optional<TFoundText>& match = Search.Found();
  // No match, or no editor any more: the not-found message uses FQuery, the query this search ran
  // with.
  if (!match || !Editor) {
    Say(QStringLiteral("%1 was not found.").arg(Quoted(FQuery)));
    return;
  }
  Editor->SelectRange(match->From, match->To);
  Told();
  // A wrapped search says which end it passed, by the direction it ran in.
  if (!Search.Wrapped())
    Say({});
  else if (FDirection == TTextSearch::sdForward)
    Say(QStringLiteral("Passed the end of the document; found from its start."));
  else
    Say(QStringLiteral("Passed the start of the document; found from its end."));
}

void TFindBar::GoToLine() {
  if (!Editor) return;
  FRunner.Cancel();
  const int count = Editor->LineCount();
  bool ok = false;
  const long long wanted = LineField->text().toLongLong(&ok);
  if (!ok) {
    Say(QStringLiteral("Type a line number from 1 to %1.").arg(count));
    return;
  }
  const long long line = std::clamp<long long>(wanted, 1, count);
  Editor->MoveToRow(line - 1);
  Told();
  // A number in range closes the bar; one out of range keeps it open.
  if (line == wanted) {
    Close();
    return;
  }
  // The field shows the line reached, selected so typing replaces it.
  LineField->setText(QString::number(line));
  LineField->selectAll();
  if (wanted < 1)
    Say(QStringLiteral("Lines are numbered from 1; went to line 1."));
  else
    Say(QStringLiteral("There is no line %1; went to the last line, %2.").arg(wanted).arg(count));
}

void TFindBar::SelectAll() {
  if (!Editor) return;
  // Cancel says nothing, so a "Searching…" message is cleared here.
  if (FRunner.Running()) Say({});  // no longer searching
  FRunner.Cancel();
  Editor->SelectAll();
  Told();
}

void TFindBar::StopSearch() {
  if (!FRunner.Running()) return;
  FRunner.Cancel();
  Say(QStringLiteral("The search for %1 stopped.").arg(Quoted(FQuery)));
}

void TFindBar::Close() {
  FRunner.Cancel();
  // The search is cancelled even when the bar is already hidden.
  if (isHidden()) return;
  Say({});
  // The keys go back to the form before the bar hides.
  FForm.setFocus(Qt::OtherFocusReason);
  hide();
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  // Accepting stops the key from going on to the form and its view.
  event->accept();  // whatever a field leaves, the document never gets
  switch (event->key()) {
    case Qt::Key_Escape:
      Close();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter goes to a line in Line mode; in Find mode Shift picks the match before.
      RunGuarded([&] {
        if (FMode == TMode::Line) GoToLine();
        else if (event->modifiers() & Qt::ShiftModifier) FindPrevious();
        else FindNext();
      });
      break;
    default:
      break;
  }
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  // The view's events come while the form is being taken apart too: only a
  // click reaches the form.
  if (event->type() == QEvent::MouseButtonPress && watched == FView && isAncestorOf(QApplication::focusWidget()))
    FForm.setFocus(Qt::MouseFocusReason);
  // Returning false lets the view handle the click as usual.
  return false;
}

bool TFindBar::focusNextPrevChild(bool next) {
  // Hidden fields are skipped, so Find mode cycles the query field and Ignore case, Line mode only
  // the line field.
  QList<QWidget*> order;
  for (QWidget* w : {static_cast<QWidget*>(FindField), static_cast<QWidget*>(IgnoreCase),
                     static_cast<QWidget*>(LineField)})
    if (!w->isHidden()) order.append(w);
  if (order.isEmpty()) return true;
  const qsizetype at = order.indexOf(QApplication::focusWidget());
  const qsizetype n = order.size();
  // Example: two fields with focus on the second, next gives (1+1)%2 = 0, the first; back from the
  // first gives (0+1)%2 = 1. Focus outside the bar goes to the first field.
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
  order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace dbcs
