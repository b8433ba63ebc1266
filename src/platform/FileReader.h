// Whole-file reading into one immutable byte buffer, split into lines as it
// arrives, within the memory budget.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/LargeBuffer.h"
#include "platform/MemoryBudget.h"

namespace dbcs {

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

}  // namespace dbcs
