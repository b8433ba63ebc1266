// Work the user can see: the busy cursor while a command that may take long
// runs, and a load on a worker thread while the window repaints and shows
// its progress in the status bar.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "iEditor.h"

class QStatusBar;

// The busy cursor over the whole program from construction to destruction,
// shown at once (the window system is told before the work starts). Does
// nothing when `on` is false.
class TBusyCursor {
 public:
  explicit TBusyCursor(bool on = true);
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool FOn;
};

// Whether the key's command may take long enough to show the busy cursor:
// a copy, cut or deletion of a large selection, an undo or redo of a large
// step, a paste (its size is not known before it is read). A keystroke that
// types over a large selection asks with Key 0. Reads no text.
bool MayTakeLong(const dbcs::TTextEditor& Ed, std::uint8_t Key, dbcs::TShiftState Shift);
// Whether the selection is large enough that taking it out may take long.
bool LargeSelection(const dbcs::TTextEditor& Ed);

// Whether background work is dropping the user's input: other ways in to
// the document (an assistive tool's edits) wait too, as the work may be
// reading it.
bool DroppingInput();

// Runs Work on a worker thread and returns when it is done, rethrowing what it
// threw. Once it has run kQuietMs, the UI thread runs its events meanwhile,
// so the window repaints, but input (keys, mouse, wheel, drops, input methods)
// is dropped; once the work
// has run kShowAfterMs, a progress bar with `What` and the share done shows in
// Bar, until the work ends. Work reports its progress through the function it
// is given, from its own thread. The busy cursor shows throughout.
class TBackgroundWork {
 public:
  static constexpr int kShowAfterMs = 300;
  // Work that ends within this runs no events: input is held, not dropped.
  static constexpr int kQuietMs = 100;

  TBackgroundWork(QStatusBar& Bar, QString What);
  // For tests: other delays, and a function the worker thread runs after
  // each work, where a test can hold it until it has looked at the window.
  // SetForTest(kQuietMs, kShowAfterMs, {}) puts things back.
  static void SetForTest(int QuietMs, int ShowAfterMs, std::function<void()> AfterWork);
  void Run(const std::function<void(const dbcs::TReadProgress&)>& Work);

 private:
  QStatusBar& FBar;
  QString FWhat;
};
