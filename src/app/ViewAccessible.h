// The text view as assistive technology sees it: an editable text object whose
// text is a window of the document, the lines in view, decoded as the view
// decodes them, and the events that keep a screen reader in step with edits,
// caret moves and scrolling.
//
// The window is the rows the view shows (more, up to twice as many, while
// edits add lines and the view has not scrolled yet), each of at most
// kLineWindowBytes bytes: a longer line shows from its start, or, on the
// caret's line, a stretch around the caret. Work per question or event is
// bounded by that, never by the document or a line's length. Offsets count
// characters of that text (one UTF-16 unit each); rows are joined by "\n".
#pragma once

#include <QPoint>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "iEditor.h"

class QAccessibleEvent;
class QObject;
class QWidget;

namespace dbcs {

constexpr std::size_t kLineWindowBytes = 2048;

// One row of the window: the bytes [From, To) of line Row, and where its text
// starts in the window's text.
struct TWindowLine {
  int Row = 0;
  std::size_t From = 0, To = 0;
  int Offset = 0;
  int Length = 0;
};

// The exposed text at one moment, with the caret and selection in its offsets.
struct TTextWindow {
  bool Valid = false;
  int Top = 0;          // first row
  int EngineTop = 0;    // the engine's top row when it was taken
  int LineCount = 0;    // the document's lines then
  std::vector<TWindowLine> Lines;
  QString Text;
  TTextPos CaretPos;
  int Caret = 0;
  int SelStart = 0, SelEnd = 0;  // equal when nothing is selected

  int Rows() const { return static_cast<int>(Lines.size()); }
  // The offset of a document position, clamped to the window.
  int OffsetOf(const TTextEditor& Ed, TTextPos P) const;
  // The document position of an offset, clamped to the window.
  TTextPos PosOf(const TTextEditor& Ed, int Offset) const;
};

// The window of rows [Top, Top + Rows), clamped to the document.
TTextWindow TakeWindow(TTextEditor& Ed, int Top, int Rows);

// One text change as a screen reader is told it.
struct TTextChange {
  bool Insert = false;  // else a removal
  int Position = 0;
  QString Text;
};
// The removals and insertions, in order, that turn Old's text into New's:
// rows that scrolled out or in first, then one changed stretch, placed at the
// caret where the text allows. None when Old was never told.
std::vector<TTextChange> ChangesBetween(const TTextWindow& Old, const TTextWindow& New);

// Bytes decoded for the window so far (a count for tests).
long long WindowBytesDecoded();

// The window a view exposes and the events it sends. Owned by the main window;
// the accessible object holds it weakly and asks it for everything.
class TViewText {
 public:
  explicit TViewText(QWidget* View);

  enum class TSync {
    Follow,    // after a command: the window follows the edit, or the view's scroll
    Reanchor,  // a new document: the rows in view from scratch
  };
  // Brings the window up to date with the engine and, when a screen reader
  // listens, tells it what changed. Never throws; does nothing without one
  // but remember that the window is out of date.
  void Sync(TSync How = TSync::Follow) noexcept;
  // The window as last told (taken now when out of date). Throws only what
  // taking it throws.
  const TTextWindow& Current();
  QWidget* View() const { return FView; }

  // Tells a screen reader that the text has the keyboard focus.
  void TellFocus() noexcept;

  // Whether a screen reader listens, and how an event reaches it (Qt's
  // accessibility unless a test listens instead).
  std::function<bool()> Listening;
  std::function<void(QAccessibleEvent&)> Tell;
  // The caret's point in the view, as the last paint put it.
  std::function<QPoint()> CaretPoint;
  // What the window does after a command of its own: scroll range, repaint.
  std::function<void()> AfterCommand;

 private:
  TTextWindow Next(TTextEditor& Ed, TSync How);
  // Tells the changes from Old to New, then the caret and selection.
  void Announce(const TTextWindow& Old, const TTextWindow& New);
  // After a failed sync: all that was told goes, New's text comes whole.
  void Retell(const TTextWindow& New);
  // One text event, kept in FTold once told.
  void TellText(bool Insert, int Position, const QString& Text);
  // The caret and selection events, where New's differ from Old's.
  void TellPlaces(const TTextWindow& Old, const TTextWindow& New);

  QWidget* FView;
  TTextWindow FShown;
  bool FStale = true;    // nothing told while nobody listened: start afresh
  bool FBehind = false;  // a sync failed: FTold, not FShown, is what the reader has
  std::optional<QString> FTold;  // the text a listener has from the events
  bool FTelling = false;         // events are being told: questions meanwhile do not sync
};

// Makes Qt build the view's accessible object from Text (installed once per
// process; the view is known by the widget Text names).
void InstallViewAccessible(const std::shared_ptr<TViewText>& Text);

}  // namespace dbcs
