// Lowers the size thresholds of the line store, the loader, large buffers and
// the checkpoints for one test and puts them back afterwards, so that lines of
// a few KiB cross the thresholds that lines of several MiB cross in use.
// Construct it before any document of the test and let it go after them.
#pragma once

#include <cstddef>

#include "platform/SizeTuning.h"

namespace dbcs::testing {

class SmallSizesScope {
 public:
  // Every threshold divided by kScale: a line of 16 bytes is a tree, its
  // pieces are at most 64 bytes long, buffers of 16 KiB are mappings whose
  // pages move, a file of 64 KiB is read on a second thread.
  static constexpr size_t kScale = 256;

  SmallSizesScope() {
    const TSizeTuning real;
    TSizeTuning small;
    small.TreeLineBytes = real.TreeLineBytes / kScale;
    small.TreePieceBytes = real.TreePieceBytes / kScale;
    small.PackedBlockBytes = real.PackedBlockBytes / kScale;
    small.MappedBufferBytes = real.MappedBufferBytes / kScale;
    small.ThreadedReadBytes = real.ThreadedReadBytes / kScale;
    small.MaxReadPiece = real.MaxReadPiece / kScale;
    small.MemoryRecheckBytes = real.MemoryRecheckBytes / kScale;
    SetSizeTuningForTesting(small);
  }
  // The sizes given, for a test that chooses its own.
  explicit SmallSizesScope(const TSizeTuning& sizes) { SetSizeTuningForTesting(sizes); }
  ~SmallSizesScope() { SetSizeTuningForTesting({}); }
  SmallSizesScope(const SmallSizesScope&) = delete;
  SmallSizesScope& operator=(const SmallSizesScope&) = delete;
};

}  // namespace dbcs::testing
