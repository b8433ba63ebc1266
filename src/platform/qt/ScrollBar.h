// A scroll bar with the window library's semantics on top of QScrollBar:
// Min/Max/Position/PageSize, SmallChange 1 and LargeChange 10 steps, OnScroll
// fired while Position still holds the old value, then OnChange only when the
// position really changed. Position always lies in Min..Max.
#pragma once

#include <QScrollBar>
#include <functional>

namespace dbcs {

enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

class TScrollBar {
 public:
  TScrollBar(Qt::Orientation orientation, QWidget* parent);
  TScrollBar(const TScrollBar&) = delete;
  TScrollBar& operator=(const TScrollBar&) = delete;

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int PageSize() const { return pageSize_; }
  int SmallChange = 1;
  int LargeChange = 10;

  // A maximum below Min or below the page size is refused (std::invalid_argument);
  // otherwise Position is clamped into the new range, firing OnChange if it moved.
  void SetMax(int value);
  // Ignored when equal to the current page size or greater than Max.
  void SetPageSize(int value);
  // Clamped into Min..Max; fires OnChange if the position moved.
  void SetPosition(int value);

  // One scroll notification: the new position by the code (TrackPos for the
  // thumb codes), clamped; OnScroll; then the move and, if any, OnChange.
  void Scroll(TScrollCode code, int trackPos = 0);

  // The bar's client height in pixels.
  int ClientHeight() const;
  QScrollBar* Widget() const { return widget_; }

  std::function<void(TScrollCode code, int& scrollPos)> OnScroll;
  std::function<void()> OnChange;

 private:
  class Bar;
  // Brings the widget up to date. Unless forced, a change that would leave the
  // thumb where it is is not pushed: redrawing the bar on every keystroke costs
  // more than the whole edit. The widget catches up before it is pressed.
  void ShowState(bool force = false);
  void OnAction(int action);

  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
  QScrollBar* widget_;
  bool syncing_ = false;  // our own updates of the widget trigger no notification
  bool stale_ = false;    // the widget's range or page step lags ours
};

}  // namespace dbcs
