// Byte buffers for large texts: a file's whole text, an undo step's text, a
// long line's copy. Large ones are private mappings on huge pages where the
// system allows, so filling them costs a fault per 2 MiB, not per 4 KiB.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace dbcs {

// A buffer of bytes that lines can refer to without copying; never changes after
// it is filled. Lines hold it alive through shared ownership.
class ByteChunk {
 public:
  // Reserves capacity bytes; throws EOutOfMemory when that exceeds the budget.
  explicit ByteChunk(size_t capacity);
  ~ByteChunk();
  ByteChunk(const ByteChunk&) = delete;
  ByteChunk& operator=(const ByteChunk&) = delete;

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  void SetSize(size_t n) { size_ = n; }
  // Grows the capacity, keeping the bytes; throws EOutOfMemory.
  void Reserve(size_t capacity);
  // Gives back the memory past the first `keep` bytes, as far as whole pages
  // allow; the bytes past Size() in the pages kept become zeros.
  void Trim(size_t keep) noexcept;

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_ = 0;  // bytes mapped when the buffer is a private mapping
};

// Readies memory just allocated for a large copy: huge pages where the system
// allows, and every page given now rather than one fault at a time while the
// copy runs. Changes no byte; for blocks below a few MiB it does nothing.
void PrepareForCopy(void* p, size_t n) noexcept;

// Gives bytes [p, p + n) of a buffer their pages now, as writing to them would
// (the bytes of pages not yet given may become zeros).
void Populate(char* p, size_t n);
// Size of a huge page, the unit large buffers are mapped in.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// A chunk holding a copy of text.
std::shared_ptr<ByteChunk> ChunkFromText(std::string_view text);

}  // namespace dbcs
