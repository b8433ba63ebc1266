// Runs a text search from the event loop in slices of a few milliseconds, so
// the window goes on painting and taking keys while a large document is
// searched, and a search can be stopped at once.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "TextSearch.h"

namespace dbcs {

class TSearchRunner : public QObject {
 public:
  explicit TSearchRunner(QObject* parent = nullptr);
  ~TSearchRunner() override;

  // Told once a search has finished, with the search.
  std::function<void(const TTextSearch&)> OnDone;
  // Told when a search is dropped because StillValid said no.
  std::function<void()> OnDropped;

  // Runs Search, the first slice before returning, the rest between events.
  // Before each slice StillValid is asked whether the lines searched are
  // unchanged; when they are not, the search is dropped. Another search that
  // is running is dropped without a word.
  void Start(std::unique_ptr<TTextSearch> Search, std::function<bool()> StillValid);
  // Drops the running search, if any; neither handler is told.
  void Cancel();
  bool Running() const { return FSearch != nullptr; }

  // While one lives, no slice runs and the search waits: a command that runs
  // events in its middle (a paste read in the background) does not have the
  // selection moved under it. The search goes on once the last one is gone.
  class THold {
   public:
    explicit THold(TSearchRunner& Runner);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TSearchRunner& FRunner;
  };

  // Work per slice: the slice ends once this much time has passed.
  static constexpr int kSliceMs = 8;

 private:
  void Slice();

  std::unique_ptr<TTextSearch> FSearch;
  std::function<bool()> FStillValid;
  QTimer FTimer;
  int FHolds = 0;
};

}  // namespace dbcs
