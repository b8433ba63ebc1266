/*
 * Keeps a QScrollBar in step with scroll state held in TScrollBar, and turns the widget's user
 * actions back into scroll codes. Setters clamp and store the state, then ShowState pushes it to
 * the widget or marks the widget stale; Bar pushes stale state before a press. User actions arrive
 * through actionTriggered in OnAction, pass through Scroll (OnScroll, then SetPosition), and
 * syncing_ stops the widget's echoes while state is pushed.
 */
#include "platform/qt/ScrollBar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>

namespace dbcs {

// The Qt widget: never takes the focus, leaves the wheel to the window, and
// closes each mouse action with the end-of-scroll notification (after the
// final thumb position when the thumb was dragged).
class TScrollBar::Bar : public QScrollBar {
 public:
  Bar(Qt::Orientation orientation, QWidget* parent, TScrollBar& owner)
      : QScrollBar(orientation, parent), owner_(owner) {
    setFocusPolicy(Qt::NoFocus);
  }

  // Where the thumb would stand with this range, page step and value.
  QRect ThumbFor(int min, int max, int page, int value) const {
    // The option starts from the widget's own state; range, page and value are then overridden, so
    // the style places the thumb for values not yet applied.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.minimum = min;
    opt.maximum = max;
    opt.pageStep = page;
    opt.sliderPosition = value;
    opt.sliderValue = value;
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
  void mousePressEvent(QMouseEvent* event) override {
    // A press on a widget whose range or page step lags ours would act on old values, so the state
    // is pushed first.
    if (owner_.stale_) owner_.ShowState(true);
    QScrollBar::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Read before the base handler runs, because that handler clears the slider-down state on
    // release.
    const bool dragging = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    if (dragging) owner_.Scroll(scPosition, sliderPosition());
    owner_.Scroll(scEndScroll);
  }

 private:
  TScrollBar& owner_;
};

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent)
    : widget_(new Bar(orientation, parent, *this)) {
  ShowState(true);
  QObject::connect(widget_, &QAbstractSlider::actionTriggered, widget_, [this](int action) { OnAction(action); });
}

int TScrollBar::ClientHeight() const { return widget_->height(); }

void TScrollBar::ShowState(bool force) {
  // A negative page size is shown as zero.
  const int page = std::max(pageSize_, 0);
  // When the value already matches, the thumb as it stands is compared with the thumb the new
  // state would give. If they are equal, nothing is pushed, and stale_ remembers that the range or
  // page step now differs.
  if (!force && widget_->value() == position_) {
    const auto* bar = static_cast<const Bar*>(widget_);
    const QRect now = bar->ThumbFor(widget_->minimum(), widget_->maximum(), widget_->pageStep(), position_);
    if (now == bar->ThumbFor(min_, max_, page, position_)) {
      stale_ = stale_ || widget_->minimum() != min_ || widget_->maximum() != max_ || widget_->pageStep() != page;
      return;
    }
  }
  stale_ = false;
  syncing_ = true;
  widget_->setRange(min_, max_);
  widget_->setSingleStep(SmallChange);
  widget_->setPageStep(page);
  widget_->setValue(position_);
  syncing_ = false;
}

void TScrollBar::SetMax(int value) {
  if (value < min_ || value < pageSize_) throw std::invalid_argument("scroll bar maximum below its minimum or page size");
  max_ = value;
  const int old = position_;
  position_ = std::clamp(position_, min_, max_);
  ShowState();
  if (position_ != old && OnChange) OnChange();
}

void TScrollBar::SetPageSize(int value) {
  if (value == pageSize_ || value > max_) return;
  pageSize_ = value;
  ShowState();
}

void TScrollBar::SetPosition(int value) {
  const int old = position_;
  position_ = std::clamp(value, min_, max_);
  ShowState();
  if (position_ != old && OnChange) OnChange();
}

void TScrollBar::Scroll(TScrollCode code, int trackPos) {
  // The sum is held in long long, so stepping near INT_MAX cannot overflow before the clamp. For
  // example, 2147483640 + 10 clamps to max_.
  long long next = position_;
  switch (code) {
    case scLineUp: next -= SmallChange; break;
    case scLineDown: next += SmallChange; break;
    case scPageUp: next -= LargeChange; break;
    case scPageDown: next += LargeChange; break;
    case scPosition:
    case scTrack: next = trackPos; break;
    case scTop: next = min_; break;
    case scBottom: next = max_; break;
    // The position stays as it is, so OnScroll reports it unchanged and SetPosition moves nothing.
    case scEndScroll: break;
  }
  int scrollPos = static_cast<int>(std::clamp<long long>(next, min_, max_));
  // OnScroll takes scrollPos by reference and may change it; SetPosition applies whatever value it
  // leaves, clamped again.
  if (OnScroll) OnScroll(code, scrollPos);
  SetPosition(scrollPos);
}

void TScrollBar::OnAction(int action) {
  // Actions raised while ShowState updates the widget are not reported as scrolls.
  if (syncing_) return;
  TScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    case QAbstractSlider::SliderMove: code = scTrack; break;
    default: return;
  }
  // Only the thumb codes use this value; the other codes ignore it.
  const int tracked = widget_->sliderPosition();
  Scroll(code, tracked);
  // Qt applies the slider position after this signal: make it ours.
  widget_->setSliderPosition(position_);
}

}  // namespace dbcs
