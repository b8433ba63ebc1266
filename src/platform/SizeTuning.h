// The sizes at which the line store, the loader, large buffers and the
// caret's checkpoints change how they work. In use they are fixed; tests lower
// them together, so that lines of a few KiB cross the same thresholds that
// lines of several MiB cross in a real document.
#pragma once

#include <cstddef>

namespace dbcs {

struct TSizeTuning {
  // A line this long or longer is held as a tree of pieces (Rope.h), so that
  // every change of it costs the bytes changed, not the line.
  size_t TreeLineBytes = size_t{4} << 10;
  // The largest piece of such a tree: the most bytes read to find a character
  // boundary or a display column in a long line.
  size_t TreePieceBytes = size_t{16} << 10;
  // Packed blocks close once their text passes this; smaller blocks of few
  // lines are merged with a neighbour instead of being cut up.
  size_t PackedBlockBytes = size_t{256} << 10;
  // Buffers from this size on are private mappings whose pages can move.
  size_t MappedBufferBytes = size_t{4} << 20;
  // Files from this size on are read on a second thread, in pieces growing up
  // to MaxReadPiece.
  size_t ThreadedReadBytes = size_t{16} << 20;
  size_t MaxReadPiece = size_t{4} << 20;
  // A load asks the system again for the memory left after this much more.
  size_t MemoryRecheckBytes = size_t{256} << 20;
};

// The sizes in force.
const TSizeTuning& SizeTuning() noexcept;
// Replaces them, for tests; only while no document, line list or buffer made
// under the old sizes is still in use. A default TSizeTuning restores them.
void SetSizeTuningForTesting(const TSizeTuning& sizes) noexcept;

}  // namespace dbcs
