// Whole-file reading into one immutable byte buffer, and the memory budget that
// guards it. Large buffers use transparent huge pages where the system allows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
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

// Bytes this process may still allocate: the least of the system's available
// memory, the control group's limit and the address-space limit.
size_t AvailableMemory();
// Replaces AvailableMemory() for tests; 0 restores the real figure.
void SetMemoryLimitForTesting(size_t bytes);
// Throws EOutOfMemory naming `what` when `bytes` more would not fit.
void RequireMemory(size_t bytes, const std::string& what);

// Receives a file's text piece by piece while it is read, so the text can be
// split into lines while the next piece is on its way.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Bytes [0, size) of chunk are text and hold no zero byte; more follow
  // unless last. Called on the reading function's thread. Whatever it throws
  // ends the read and passes on.
  virtual void Take(const std::shared_ptr<ByteChunk>& chunk, size_t size, bool last) = 0;
  // Memory the sink holds, counted against the budget.
  virtual size_t MemoryUsed() const = 0;
};

// Reads the text of the regular file fileName: its bytes from the first up to
// the first zero byte or end of file, whichever comes first; nothing after a
// zero byte is read on or kept. A hole reads as zeros, so the text ends at the
// first hole. Raises EFOpenError for anything that cannot be opened or read,
// or is not a regular file (folders, FIFOs, devices never block or read
// without end), and EOutOfMemory when the text (and what the sink holds)
// would not fit, checked as the text grows. A file that changes size while it
// is read yields exactly the bytes that were read. With a sink, each piece
// goes to it as it arrives.
std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName, TextSink* sink = nullptr);

// A chunk holding a copy of text.
std::shared_ptr<ByteChunk> ChunkFromText(std::string_view text);

}  // namespace dbcs
