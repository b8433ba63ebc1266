#include "platform/Clipboard.h"

#include <algorithm>
#include <cstring>

#include "platform/AllocationFaults.h"
#include "platform/Exceptions.h"

namespace dbcs {
namespace {
TMemoryClipboard g_memory;
TClipboard* g_clipboard = &g_memory;

// A large copy's unit of work: a few huge pages, so progress moves often.
constexpr size_t kSliceBytes = 8 * kHugePageBytes;
}  // namespace

std::shared_ptr<ByteChunk> TClipboard::JoinPieces(std::span<const std::string_view> pieces,
                                                  const TReadProgress& progress) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  auto text = std::make_shared<ByteChunk>(size);
  char* const begin = text->Data();
  if (size <= kSliceBytes) {
    PrepareForCopy(begin, size);
    for (const std::string_view piece : pieces) {
      if (!piece.empty()) std::memcpy(begin + text->Size(), piece.data(), piece.size());
      text->SetSize(text->Size() + piece.size());
    }
    return text;
  }
  size_t done = 0;
  auto piece = pieces.begin();
  size_t inPiece = 0;  // bytes of *piece already written
  while (done < size) {
    // The slice's pages are memory taken now: where it runs out, here is
    // where the copy stops.
    if (faults::AllocationFails()) throw EOutOfMemory();
    const size_t sliceEnd = std::min(size, done + kSliceBytes);
    PrepareForCopy(begin + done, sliceEnd - done);
    while (done < sliceEnd) {
      const size_t n = std::min(piece->size() - inPiece, sliceEnd - done);
      if (n) std::memcpy(begin + done, piece->data() + inPiece, n);
      done += n;
      inPiece += n;
      if (inPiece == piece->size()) {
        ++piece;
        inPiece = 0;
      }
    }
    if (progress) progress(done, size);
  }
  text->SetSize(size);
  return text;
}

TClipboard& Clipboard() { return *g_clipboard; }
void SetClipboard(TClipboard* clipboard) { g_clipboard = clipboard ? clipboard : &g_memory; }

}  // namespace dbcs
