// A long line's bytes as a balanced tree of pieces: views of a loaded text or
// of edit buffers, each at most TreePieceBytes long (SizeTuning.h). Every
// node keeps a summary of its subtree (bytes, TABs, where characters end), so
// the character boundary and the display cells at any offset are found by
// descending the tree, not by reading the line from its start.
//
// A rope is a value: copying one shares its nodes, and nothing in a node ever
// changes, so a copy, a slice or a join costs O(log n) new nodes and no bytes
// of the line (the bytes typed or pasted are copied once, into edit buffers).
// The tree is a treap: random priorities keep it balanced on average however
// it was built.
//
// Failure: every operation builds new nodes before anything old is released,
// so std::bad_alloc or EOutOfMemory leaves every rope as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbcs {

class ByteChunk;

// What a run of bytes does to the reading of characters: for each state it can
// start in (outside a character, or with its first byte a trail byte), the TABs
// it holds that count as TABs and whether it ends inside a character (a lead
// byte whose trail byte lies after it). Summaries of adjacent runs combine.
struct TRunSummary {
  long long Tabs[2] = {0, 0};
  bool Inside[2] = {false, true};

  // The summary of bytes [p, p + n) under the code page in force.
  static TRunSummary Of(const char* p, size_t n);
  // This run followed by next.
  TRunSummary Then(const TRunSummary& next) const;
};

class TRope {
 public:
  TRope() = default;
  // Bytes [from, from + n) of chunk, shared, not copied.
  static TRope View(std::shared_ptr<const ByteChunk> chunk, size_t from, size_t n);
  // A copy of text, in edit buffers.
  static TRope Copy(std::string_view text);
  // a followed by b; pieces that meet at the seam are merged when they lie
  // back to back in one buffer or are both small.
  static TRope Join(const TRope& a, const TRope& b);

  size_t Size() const;
  bool Empty() const { return Size() == 0; }
  // Bytes [from, from + n), clamped to the rope.
  TRope Slice(size_t from, size_t n) const;

  // Calls f(std::string_view) with the pieces of bytes [from, from + n) in
  // order, until f returns false. Clamped to the rope.
  template <class F>
  void ForEachPiece(size_t from, size_t n, F f) const;
  // Writes bytes [from, from + n) to out (which has room); returns the end.
  char* Write(char* out, size_t from, size_t n) const;
  std::string Text() const;

  // A piece of the rope with what lies before it: the piece's bytes, its
  // offset in the rope, the TABs before it that count as TABs and whether it
  // starts inside a character (its first byte is a trail byte).
  struct TPieceAt {
    std::string_view Bytes;
    size_t Start = 0;
    long long TabsBefore = 0;
    bool Inside = false;
  };
  // The piece holding byte `at` (0-based; the last piece when at >= Size()).
  // Not for an empty rope.
  TPieceAt PieceAt(size_t at) const;
  // The last piece before whose start fewer than `cells` display cells lie,
  // a TAB counting tabWidth cells and every other byte one.
  TPieceAt PieceBelowCells(long long cells, int tabWidth) const;
  // The summary of the whole rope.
  TRunSummary Summary() const;
  // Whether the summaries were made under the code page in force (the page
  // may change while a document is open; then the bytes must be read).
  bool Summarized() const;
  // The same bytes with their summaries made again under the page in force
  // (the same rope when they were made under it): a scan for TABs.
  TRope Resummarized() const;

  // For tests: the number of pieces and the tree's depth; a self-check that
  // throws std::logic_error when a summary or the heap order is wrong.
  size_t Pieces() const;
  int Depth() const;
  void CheckInvariants() const;
  // Bytes of nodes (the pieces' bytes not counted).
  size_t NodeBytes() const;

  struct Node;
  using NodePtr = std::shared_ptr<const Node>;

 private:
  explicit TRope(NodePtr root, int page) : root_(std::move(root)), page_(page) {}
  template <class F>
  static bool Visit(const Node* n, size_t from, size_t to, size_t base, F& f);

  NodePtr root_;
  int page_ = 0;  // the code page the summaries were made under
};

// A piece and its subtree's totals; never changes once made.
struct TRope::Node {
  std::shared_ptr<const ByteChunk> Chunk;  // holds the piece's bytes alive
  size_t Offset = 0;  // of the piece in Chunk, which may still grow and move
  size_t Len = 0;
  const char* Data() const;
  TRunSummary Piece;  // of this node's piece
  NodePtr Left, Right;
  uint32_t Prio = 0;  // a parent's is never below its children's
  size_t Bytes = 0;   // of the subtree
  TRunSummary Sum;    // of the subtree
};

template <class F>
bool TRope::Visit(const Node* n, size_t from, size_t to, size_t base, F& f) {
  while (n) {
    const size_t left = n->Left ? n->Left->Bytes : 0;
    const size_t start = base + left, end = start + n->Len;
    if (from < start && !Visit(n->Left.get(), from, to, base, f)) return false;
    if (from < end && to > start) {
      const size_t a = std::max(from, start), b = std::min(to, end);
      if (!f(std::string_view(n->Data() + (a - start), b - a))) return false;
    }
    if (to <= end) return true;
    base = end;
    n = n->Right.get();
  }
  return true;
}

template <class F>
void TRope::ForEachPiece(size_t from, size_t n, F f) const {
  const size_t size = Size();
  if (from >= size || n == 0) return;
  Visit(root_.get(), from, from + std::min(n, size - from), 0, f);
}

}  // namespace dbcs
