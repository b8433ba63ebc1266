// Reading one line as the store holds it, and putting a new line together.
#include <algorithm>
#include <cstring>

#include "platform/SizeTuning.h"
#include "platform/StringList.h"

namespace dbcs {

bool TreeLine(size_t n) { return n >= std::max<size_t>(SizeTuning().TreeLineBytes, 1); }

std::string TLineView::Copy(size_t from, size_t n) const {
  std::string s;
  if (from >= Size()) return s;
  s.resize(std::min(n, Size() - from));
  Write(s.data(), from, s.size());
  return s;
}

char* TLineView::Write(char* out, size_t from, size_t n) const {
  if (tree_) return tree_->Write(out, from, n);
  if (from >= flat_.size()) return out;
  const std::string_view part = flat_.substr(from, n);
  std::memcpy(out, part.data(), part.size());
  return out + part.size();
}

std::string_view TLineView::Head(size_t n, std::string& scratch) const {
  if (!tree_) return flat_.substr(0, n);
  n = std::min(n, tree_->Size());
  if (n == 0) return {};
  const TRope::TPieceAt first = tree_->PieceAt(0);
  if (first.Bytes.size() >= n) return first.Bytes.substr(0, n);
  scratch = Copy(0, n);
  return scratch;
}

void TNewLine::Add(std::string_view text) { Add(TLineView(text), 0, text.size()); }

void TNewLine::Add(const TLineView& line, size_t from, size_t n) {
  if (from >= line.Size() || n == 0) return;
  n = std::min(n, line.Size() - from);
  if (!tree_ && !TreeLine(flat_.size() + n)) {
    line.ForEachPiece(from, n, [&](std::string_view piece) {
      flat_.append(piece);
      return true;
    });
    return;
  }
  // Parts of a tree are shared; other bytes are copied once, into the tree's
  // buffers (what the line holds first, so that typed bytes lie in order).
  TRope head = tree_ ? rope_ : TRope::Copy(flat_);
  TRope part = line.Tree() ? line.Tree()->Slice(from, n) : TRope::Copy(line.Flat().substr(from, n));
  rope_ = TRope::Join(head, part);
  std::string().swap(flat_);
  tree_ = true;
}

}  // namespace dbcs
