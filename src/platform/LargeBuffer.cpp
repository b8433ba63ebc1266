#include "platform/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/AllocationFaults.h"
#include "platform/Exceptions.h"
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

constexpr size_t kHugePage = kHugePageBytes;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Moves the whole pages [from, from + n) of a private mapping to `to`, mapped
// already, without copying them; `from` then reads as zeros. A part that
// cannot move as one (it spans two mappings) moves a huge page at a time, and
// what still cannot is copied.
void MovePages(char* from, size_t n, char* to) noexcept {
#ifdef MREMAP_DONTUNMAP
  constexpr int kMove = MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP;
  if (mremap(from, n, n, kMove, to) != MAP_FAILED) return;
  mmap(to, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  const auto start = reinterpret_cast<uintptr_t>(from);
  for (size_t at = 0; at < n;) {
    const size_t next = std::min(n, RoundUp(start + at + 1, kHugePage) - start);
    if (mremap(from + at, next - at, next - at, kMove, to + at) == MAP_FAILED) {
      // A failed move may have unmapped its destination already.
      mmap(to + at, next - at, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      std::memcpy(to + at, from + at, next - at);
    }
    at = next;
  }
#else
  std::memcpy(to, from, n);
#endif
}

}  // namespace

void Populate(char* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  if (madvise(p, n, MADV_POPULATE_WRITE) == 0) return;
#endif
  for (size_t i = 0; i < n; i += kPage) static_cast<volatile char*>(p)[i] = 0;
}

void PrepareForCopy(void* p, size_t n) noexcept {
  if (n < SizeTuning().MappedBufferBytes) return;
  const auto a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = RoundUp(a, kHugePage), to = (a + n) / kHugePage * kHugePage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // Whole pages inside the block only: a page it shares with others is theirs.
  const uintptr_t first = RoundUp(a, kPage), last = (a + n) / kPage * kPage;
#ifdef MADV_POPULATE_WRITE
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

ByteChunk::ByteChunk(size_t capacity) { Reserve(capacity); }

ByteChunk::~ByteChunk() {
  if (mapped_)
    munmap(data_, mapped_);
  else
    std::free(data_);
}

void ByteChunk::Reserve(size_t capacity) {
  if (capacity <= capacity_ && data_) return;
  if (faults::AllocationFails()) throw EOutOfMemory();
  if (capacity < SizeTuning().MappedBufferBytes && !mapped_) {
    void* p = std::realloc(data_, std::max<size_t>(capacity, 1));
    if (!p) throw EOutOfMemory();
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return;
  }
  size_t want = RoundUp(capacity, kHugePage);
  void* p = MAP_FAILED;
  // A buffer that took pages from another is several mappings, which mremap
  // cannot grow as one: its pages move to a new mapping instead.
  if (mapped_) p = mremap(data_, mapped_, want, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) {
    // Over-map so the buffer can start on a huge-page boundary.
    void* raw = mmap(nullptr, want + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw EOutOfMemory();
    auto a = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = RoundUp(a, kHugePage);
    if (aligned > a) munmap(raw, aligned - a);
    size_t tail = (a + want + kHugePage) - (aligned + want);
    if (tail) munmap(reinterpret_cast<void*>(aligned + want), tail);
    p = reinterpret_cast<void*>(aligned);
    if (mapped_) {
      MovePages(data_, mapped_, static_cast<char*>(p));
      munmap(data_, mapped_);
    } else {
      if (data_) std::memcpy(p, data_, capacity_);
      std::free(data_);
    }
  }
  madvise(p, want, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  mapped_ = want;
  capacity_ = want;
}

void ByteChunk::Trim(size_t keep) noexcept {
  if (keep >= capacity_) return;
  if (!mapped_) {
    if (void* p = std::realloc(data_, std::max<size_t>(keep, 1))) {
      data_ = static_cast<char*>(p);
      capacity_ = keep;
    }
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t want = RoundUp(std::max<size_t>(keep, 1), page);
  if (want >= mapped_) return;
  if (munmap(data_ + want, mapped_ - want) != 0) return;
  mapped_ = want;
  capacity_ = want;
}

std::shared_ptr<ByteChunk> ChunkFromText(std::string_view text) {
  auto chunk = std::make_shared<ByteChunk>(text.size());
  if (!text.empty()) std::memcpy(chunk->Data(), text.data(), text.size());
  chunk->SetSize(text.size());
  return chunk;
}

}  // namespace dbcs
