// The bar at the bottom of the main window for finding text and going to a
// line, and the window's shortcuts for them and for selecting everything:
//
//   Ctrl+F     opens the bar with the keys in its Find field
//   Enter, F3  the next match; Shift+Enter, Shift+F3 the one before
//   Ctrl+G     opens the bar for a line number; Enter goes there
//   Ctrl+A     selects the whole document
//   Escape     stops a search, closes the bar and gives the keys to the text;
//              in the text, it stops a search and the bar stays open
//
// The shortcuts are the window's, taken before the text sees the key as the
// File menu's Ctrl+O is; the engine's key table binds none of these keys.
// Keys typed in the bar never reach the document. The bar's messages are its
// own label's; the status bar stays as it is.
#pragma once

#include <QString>
#include <QWidget>

#include "SearchRunner.h"
#include "TextSearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TForm1;

namespace dbcs {

class TFindBar : public QWidget {
 public:
  // Puts the bar, hidden, below the form's view, and the shortcuts on the form.
  explicit TFindBar(TForm1& Form);
  ~TFindBar() override;

  QLabel* FindLabel;
  QLineEdit* FindField;  // accessible name "Find"
  QCheckBox* IgnoreCase;
  QLabel* LineLabel;
  QLineEdit* LineField;  // accessible name "Line"
  QLabel* Message;       // what the last command found or did

  void OpenFind();      // Ctrl+F
  void OpenGoToLine();  // Ctrl+G
  // The query in the Find field, from the caret on (next) or from before the
  // selection (previous), once around the document. Opens the bar if closed.
  void FindNext();
  void FindPrevious();
  void GoToLine();   // the number in the Line field, kept to the document
  void SelectAll();  // Ctrl+A
  void Close();      // Escape
  // Escape in the text: a running search stops and the bar says so, staying
  // open; nothing happens when no search runs.
  void StopSearch();
  bool Searching() const { return FRunner.Running(); }
  // Holds a running search while a command runs events in its middle.
  TSearchRunner::THold HoldSearch() { return TSearchRunner::THold(FRunner); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab go round the bar's own fields.
  bool focusNextPrevChild(bool next) override;
  // A click in the text gives it the keys, the bar staying open.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TMode { Find, Line };
  void Show(TMode Mode);
  void Find(TTextSearch::TDirection Direction);
  void Found(const TTextSearch& Search);
  // After a command changed the engine: the screen reader is told, the view
  // repainted (which scrolls to the caret).
  void Told();
  void Say(const QString& Text);

  TForm1& FForm;
  QWidget* FView;  // the form's text view, whose clicks take the keys back
  TMode FMode = TMode::Find;
  TSearchRunner FRunner;
  QString FQuery;  // the running search's query, as typed
  TTextSearch::TDirection FDirection = TTextSearch::sdForward;
};

}  // namespace dbcs
