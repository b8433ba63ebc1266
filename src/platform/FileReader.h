// Whole-file reading into one immutable byte buffer, split into lines as it
// arrives, within the memory budget.
#pragma once

#include <cstddef>
#include <functional>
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

// Where and why a file's text ended, and how large the file is.
struct TFileEnd {
  enum class TReason {
    EndOfFile,  // all of it was read
    ZeroByte,   // a zero byte ends the text
    Hole,       // so does a hole (unwritten bytes, which read as zeros)
  };
  TReason Reason = TReason::EndOfFile;
  unsigned long long TextBytes = 0;  // bytes of text: the offset of the zero byte or hole
  // The file's size as it was opened, or the bytes seen when it grew or
  // reports no size.
  unsigned long long FileBytes = 0;
  // The text ends right after a CR or LF, so the zero byte or hole starts a line.
  bool AfterBreak = false;
  bool EndedEarly() const { return Reason != TReason::EndOfFile; }
  // Bytes from the end of the text on that were not read into it.
  unsigned long long BytesLeft() const { return FileBytes > TextBytes ? FileBytes - TextBytes : 0; }
};

// Told on the reading function's thread, after each piece, how many bytes of
// the text have been read out of how many there are at most (the file's size,
// or the offset of its first hole). Whatever it throws ends the read and
// passes on.
using TReadProgress = std::function<void(unsigned long long done, unsigned long long total)>;

// Reads the text of the regular file fileName: its bytes from the first up to
// the first zero byte or end of file, whichever comes first; nothing after a
// zero byte is read on or kept. A hole reads as zeros, so the text ends at the
// first hole. Raises EFOpenError for anything that cannot be opened or read,
// or is not a regular file (folders, FIFOs, devices never block or read
// without end), and EOutOfMemory when the text (and what the sink holds)
// would not fit, checked as the text grows. A file that changes size while it
// is read yields exactly the bytes that were read. With a sink, each piece
// goes to it as it arrives. With end, tells where and why the text ended.
std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName, TextSink* sink = nullptr,
                                         TFileEnd* end = nullptr, const TReadProgress& progress = {});

}  // namespace dbcs
