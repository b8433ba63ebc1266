#include "SearchRunner.h"

#include <QElapsedTimer>

#include "platform/qt/HandlerGuard.h"

namespace dbcs {
namespace {
// Bytes read between looks at the clock: a millisecond or two of scanning.
constexpr size_t kStepBytes = size_t{4} << 20;
}  // namespace

TSearchRunner::TSearchRunner(QObject* parent) : QObject(parent) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(0);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    RunGuarded([this] {
      try {
        Slice();
      } catch (...) {
        Cancel();  // reported, and not run on
        throw;
      }
    });
  });
}

TSearchRunner::~TSearchRunner() = default;

void TSearchRunner::Start(std::unique_ptr<TTextSearch> Search, std::function<bool()> StillValid) {
  Cancel();
  FSearch = std::move(Search);
  FStillValid = std::move(StillValid);
  Slice();
}

void TSearchRunner::Cancel() {
  FTimer.stop();
  FSearch.reset();
  FStillValid = nullptr;
}

TSearchRunner::THold::THold(TSearchRunner& Runner) : FRunner(Runner) { ++FRunner.FHolds; }

TSearchRunner::THold::~THold() {
  if (--FRunner.FHolds == 0 && FRunner.FSearch) FRunner.FTimer.start();
}

void TSearchRunner::Slice() {
  if (!FSearch || FHolds > 0) return;
  if (FStillValid && !FStillValid()) {
    Cancel();
    if (OnDropped) OnDropped();
    return;
  }
  QElapsedTimer clock;
  clock.start();
  bool done = false;
  while (!(done = FSearch->Step(kStepBytes)) && clock.elapsed() < kSliceMs) {
  }
  if (!done) {
    FTimer.start();  // the rest after the events waiting now
    return;
  }
  // The handler may start another search; this one goes first.
  std::unique_ptr<TTextSearch> finished = std::move(FSearch);
  FStillValid = nullptr;
  if (OnDone) OnDone(*finished);
}

}  // namespace dbcs
