// A text held as lines rather than bytes: a copied or deleted stretch of a
// document, kept without copying its text. Lines that lay in a loaded text
// share it (TStringList::CopyLinesTo), so making one costs blocks and index,
// and its bytes are written out only when someone asks for them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/LargeBuffer.h"
#include "platform/StringList.h"

namespace dbcs {

// The lines joined by a line end, with no break after the last; immutable.
class TLineText {
 public:
  // Takes the lines of Lines, which is left empty.
  TLineText(TStringList& Lines, std::string_view LineEnd);
  TLineText(const TLineText&) = delete;
  TLineText& operator=(const TLineText&) = delete;

  const TStringList& Lines() const { return lines_; }
  std::string_view LineEnd() const { return lineEnd_; }
  // The text's length in bytes; reads every line.
  size_t Size() const;
  // Writes the text's Size() bytes to out; returns the end of what was written.
  char* Write(char* out) const;
  std::string Text() const;
  // The text in a buffer of its own; throws EOutOfMemory or std::bad_alloc.
  std::shared_ptr<ByteChunk> Chunk() const;

 private:
  TStringList lines_;
  std::string lineEnd_;
};

}  // namespace dbcs
