// Errors the platform raises to the user. Messages are UTF-8 text; a file path
// is inserted as the bytes it was given.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace dbcs {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read: "ファイル <path> は開けません".
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName);
};

// Not enough memory for what was asked, reported before anything is committed:
// "メモリが不足しています", and after a colon what ran short when that is known.
class EOutOfMemory : public Exception {
 public:
  explicit EOutOfMemory(std::string_view detail = {});
};

// The message EOutOfMemory carries, for those that report a failed allocation
// of their own.
std::string OutOfMemoryMessage(std::string_view detail = {});

// The clipboard could not be opened or read.
class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

// An index outside the line store: a programming error, never reached by the engine.
class EStringListError : public Exception {
 public:
  explicit EStringListError(long long index);
};

}  // namespace dbcs
