/*
 * Puts a list of lines back together as one text, with the line end between lines and none after
 * the last. Size measures the text, Write copies it into memory the caller provides, and Text and
 * Chunk allocate that memory and then call Write.
 */
#include "platform/LineText.h"

#include <cstring>

namespace dbcs {

TLineText::TLineText(TStringList& Lines, std::string_view LineEnd) : lineEnd_(LineEnd) { lines_.Swap(Lines); }

size_t TLineText::Size() const {
  const int n = lines_.Count();
  return n == 0 ? 0 : lines_.TextLength(0, n, lineEnd_) - lineEnd_.size();
}

char* TLineText::Write(char* out) const {
  const int n = lines_.Count();
  if (n == 0) return out;
  // Every line but the last is written with a line end after it; the last is copied bare.
  out = lines_.WriteText(out, 0, n - 1, lineEnd_);
  const std::string_view last = lines_.Get(n - 1);
  if (!last.empty()) std::memcpy(out, last.data(), last.size());
  return out + last.size();
}

std::string TLineText::Text() const {
  std::string out(Size(), '\0');
  Write(out.data());
  return out;
}

std::shared_ptr<ByteChunk> TLineText::Chunk() const {
  const size_t size = Size();
  auto chunk = std::make_shared<ByteChunk>(size);
  PrepareForCopy(chunk->Data(), size);
  Write(chunk->Data());
  chunk->SetSize(size);
  return chunk;
}

}  // namespace dbcs
