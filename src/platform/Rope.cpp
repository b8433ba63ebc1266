#include "platform/Rope.h"

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/LargeBuffer.h"
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

using Node = TRope::Node;
using NodePtr = TRope::NodePtr;

size_t MaxPiece() { return std::max<size_t>(SizeTuning().TreePieceBytes, 16); }
// Pieces that meet at a seam and together are no longer than this are copied
// into one, so edits here and there do not leave the line in crumbs.
size_t SmallPieces() { return MaxPiece() / 8; }

// Priorities for new nodes.
uint32_t NextPriority() {
  thread_local uint64_t state = 0x9E3779B97F4A7C15ULL ^ reinterpret_cast<uintptr_t>(&state);
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 16);
}

// A node's subtree totals, from its piece and its children's totals.
void SetTotals(Node& n, const Node* left, const Node* right) {
  n.Sum = left ? left->Sum.Then(n.Piece) : n.Piece;
  if (right) n.Sum = n.Sum.Then(right->Sum);
  n.Bytes = (left ? left->Bytes : 0) + n.Len + (right ? right->Bytes : 0);
}

NodePtr Make(std::shared_ptr<const ByteChunk> chunk, size_t offset, size_t len, const TRunSummary& piece,
             NodePtr left, NodePtr right, uint32_t prio) {
  auto n = std::make_shared<Node>();
  n->Chunk = std::move(chunk);
  n->Offset = offset;
  n->Len = len;
  n->Piece = piece;
  n->Prio = prio;
  SetTotals(*n, left.get(), right.get());
  n->Left = std::move(left);
  n->Right = std::move(right);
  return n;
}

// The same piece with other children.
NodePtr With(const Node& n, NodePtr left, NodePtr right) {
  return Make(n.Chunk, n.Offset, n.Len, n.Piece, std::move(left), std::move(right), n.Prio);
}

NodePtr Leaf(std::shared_ptr<const ByteChunk> chunk, size_t offset, size_t len) {
  const TRunSummary piece = TRunSummary::Of(chunk->Data() + offset, len);
  return Make(std::move(chunk), offset, len, piece, nullptr, nullptr, NextPriority());
}

// A node's children. Nodes built together share one allocation and point to
// each other without owning (owning would keep the allocation alive for
// ever); taken from such a node, a child shares its parent's ownership.
NodePtr Child(const NodePtr& parent, const NodePtr& child) {
  if (!child || child.use_count() > 0) return child;
  return NodePtr(parent, child.get());
}
NodePtr LeftOf(const NodePtr& t) { return Child(t, t->Left); }
NodePtr RightOf(const NodePtr& t) { return Child(t, t->Right); }

// Bytes [0, at) and [at, end) of the tree t.
std::pair<NodePtr, NodePtr> Split(const NodePtr& t, size_t at) {
  if (!t) return {};
  if (at == 0) return {nullptr, t};
  if (at >= t->Bytes) return {t, nullptr};
  const size_t left = t->Left ? t->Left->Bytes : 0;
  if (at <= left) {
    auto [a, b] = Split(LeftOf(t), at);
    return {std::move(a), With(*t, std::move(b), RightOf(t))};
  }
  if (at >= left + t->Len) {
    auto [a, b] = Split(RightOf(t), at - left - t->Len);
    return {With(*t, LeftOf(t), std::move(a)), std::move(b)};
  }
  // The cut falls inside this node's piece: each half keeps one side.
  const size_t k = at - left;
  const char* d = t->Data();
  NodePtr head = Make(t->Chunk, t->Offset, k, TRunSummary::Of(d, k), LeftOf(t), nullptr, t->Prio);
  NodePtr tail =
      Make(t->Chunk, t->Offset + k, t->Len - k, TRunSummary::Of(d + k, t->Len - k), nullptr, RightOf(t), t->Prio);
  return {std::move(head), std::move(tail)};
}

NodePtr Merge(const NodePtr& a, const NodePtr& b) {
  if (!a) return b;
  if (!b) return a;
  if (a->Prio >= b->Prio) return With(*a, LeftOf(a), Merge(RightOf(a), b));
  return With(*b, Merge(a, LeftOf(b)), RightOf(b));
}

const Node* First(const Node* n) {
  while (n->Left) n = n->Left.get();
  return n;
}
const Node* Last(const Node* n) {
  while (n->Right) n = n->Right.get();
  return n;
}

// A balanced tree of pieces [lo, hi) of nodes, which hold their pieces
// already; heap-ordered: the priorities of a level lie in a band above those
// of the level below. The nodes share one allocation (and stay until every
// one of them is unused), so a tree of a long text costs two allocations.
const Node* Build(const std::shared_ptr<Node[]>& nodes, size_t lo, size_t hi, int depth, int height) {
  if (lo >= hi) return nullptr;
  const size_t mid = lo + (hi - lo) / 2;
  const Node* left = Build(nodes, lo, mid, depth + 1, height);
  const Node* right = Build(nodes, mid + 1, hi, depth + 1, height);
  Node& n = nodes[mid];
  const uint64_t band = (uint64_t{1} << 32) / static_cast<uint64_t>(height + 1);
  n.Prio = static_cast<uint32_t>(band * static_cast<uint64_t>(height - depth) + NextPriority() % band);
  SetTotals(n, left, right);
  // Not owning: see Child.
  if (left) n.Left = NodePtr(NodePtr(), left);
  if (right) n.Right = NodePtr(NodePtr(), right);
  return &n;
}

// The buffer typed and pasted bytes are appended to, one per thread: pieces
// view its bytes, which never change once written, and bytes typed one after
// another lie back to back, so their pieces merge.
struct EditBuffer {
  std::shared_ptr<ByteChunk> chunk;

  // Copies text in; the chunk and the copy's offset in it.
  std::pair<std::shared_ptr<const ByteChunk>, size_t> Append(std::string_view text) {
    const size_t size = std::max<size_t>(4 * MaxPiece(), 4096);
    if (!chunk || chunk->Capacity() - chunk->Size() < text.size()) {
      auto fresh = std::make_shared<ByteChunk>(std::max(size, text.size()));
      chunk = std::move(fresh);
    }
    const size_t at = chunk->Size();
    std::memcpy(chunk->Data() + at, text.data(), text.size());
    chunk->SetSize(at + text.size());
    return {chunk, at};
  }
};
thread_local EditBuffer t_edits;

}  // namespace

const char* TRope::Node::Data() const { return Chunk->Data() + Offset; }

// A byte that is no lead byte is always followed by a character's start, so
// whether byte j is a trail byte is told by the run of lead bytes right before
// it: an odd run makes it one. A run reaching the piece's start depends on the
// state the piece starts in. TABs are found at memory speed and each is judged
// by the run before it (runs between TABs do not overlap), so a summary costs
// about a search for TABs, not a reading of every character.
TRunSummary TRunSummary::Of(const char* data, size_t n) {
  const CodePageInfo& cp = ActiveCodePage();
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  TRunSummary s;
  if (n == 0) return s;
  // Whether byte j (0 <= j <= n; j == n: a character left open at the end)
  // is a trail byte, starting outside a character (in 0) and inside (in 1).
  auto trail = [&](size_t j, bool& in0, bool& in1) {
    size_t k = 0;
    while (k < j && cp.Lead[p[j - 1 - k]]) ++k;
    if (k < j) {
      in0 = in1 = k % 2 == 1;
    } else {  // bytes [0, j) are all lead bytes
      in0 = j % 2 == 1;
      in1 = j == 0 || j % 2 == 0;
    }
  };
  long long tabs0 = 0, tabs1 = 0;
  for (const unsigned char* t = p; (t = static_cast<const unsigned char*>(std::memchr(t, '\t', n - (t - p))));
       ++t) {
    bool in0 = false, in1 = false;
    if (cp.DoubleByte) {
      trail(static_cast<size_t>(t - p), in0, in1);
    } else {
      in1 = t == p;
    }
    tabs0 += !in0;
    tabs1 += !in1;
  }
  s.Tabs[0] = tabs0;
  s.Tabs[1] = tabs1;
  if (cp.DoubleByte) {
    trail(n, s.Inside[0], s.Inside[1]);
  } else {
    s.Inside[0] = s.Inside[1] = false;
  }
  return s;
}

TRunSummary TRunSummary::Then(const TRunSummary& next) const {
  TRunSummary s;
  for (int k = 0; k < 2; ++k) {
    const int mid = Inside[k] ? 1 : 0;
    s.Tabs[k] = Tabs[k] + next.Tabs[mid];
    s.Inside[k] = next.Inside[mid];
  }
  return s;
}

namespace {

// Nodes for the pieces `count` yields (each set up by fill(node, k)), built
// into one balanced tree in one allocation, summarized under the page in force.
template <class F>
NodePtr BuildPieces(size_t count, F fill) {
  auto nodes = std::make_shared<Node[]>(count);
  for (size_t k = 0; k < count; ++k) {
    Node& piece = nodes[k];
    fill(piece, k);
    piece.Piece = TRunSummary::Of(piece.Data(), piece.Len);
  }
  int height = 0;
  while ((size_t{1} << height) <= count) ++height;
  const Node* root = Build(nodes, 0, count, 0, height);
  return NodePtr(nodes, root);
}

void CollectPieces(const Node* n, std::vector<const Node*>& out) {
  for (; n; n = n->Right.get()) {
    CollectPieces(n->Left.get(), out);
    out.push_back(n);
  }
}

}  // namespace

TRope TRope::View(std::shared_ptr<const ByteChunk> chunk, size_t from, size_t n) {
  if (n == 0) return {};
  const size_t most = MaxPiece();
  return TRope(BuildPieces((n + most - 1) / most,
                           [&](Node& piece, size_t k) {
                             piece.Chunk = chunk;
                             piece.Offset = from + k * most;
                             piece.Len = std::min(most, n - k * most);
                           }),
               ActiveCodePage().Number);
}

TRope TRope::Resummarized() const {
  if (Summarized()) return *this;
  std::vector<const Node*> pieces;
  CollectPieces(root_.get(), pieces);
  return TRope(BuildPieces(pieces.size(),
                           [&](Node& piece, size_t k) {
                             piece.Chunk = pieces[k]->Chunk;
                             piece.Offset = pieces[k]->Offset;
                             piece.Len = pieces[k]->Len;
                           }),
               ActiveCodePage().Number);
}

TRope TRope::Copy(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() <= MaxPiece()) {
    auto [chunk, at] = t_edits.Append(text);
    return TRope(Leaf(std::move(chunk), at, text.size()), ActiveCodePage().Number);
  }
  std::shared_ptr<const ByteChunk> chunk = ChunkFromText(text);
  return View(std::move(chunk), 0, text.size());
}

TRope TRope::Join(const TRope& a, const TRope& b) {
  if (!a.root_) return b;
  if (!b.root_) return a;
  const int page = a.page_ == b.page_ ? a.page_ : -1;
  const Node* last = Last(a.root_.get());
  const Node* first = First(b.root_.get());
  const size_t both = last->Len + first->Len;
  NodePtr seam;
  if (last->Chunk == first->Chunk && last->Offset + last->Len == first->Offset && both <= MaxPiece()) {
    seam = Make(last->Chunk, last->Offset, both, last->Piece.Then(first->Piece), nullptr, nullptr, NextPriority());
  } else if (both <= SmallPieces()) {
    std::string joined(last->Data(), last->Len);
    joined.append(first->Data(), first->Len);
    auto [chunk, at] = t_edits.Append(joined);
    seam = Make(std::move(chunk), at, both, last->Piece.Then(first->Piece), nullptr, nullptr, NextPriority());
  } else {
    return TRope(Merge(a.root_, b.root_), page);
  }
  NodePtr head = Split(a.root_, a.root_->Bytes - last->Len).first;
  NodePtr tail = Split(b.root_, first->Len).second;
  return TRope(Merge(Merge(head, seam), tail), page);
}

size_t TRope::Size() const { return root_ ? root_->Bytes : 0; }

TRope TRope::Slice(size_t from, size_t n) const {
  const size_t size = Size();
  if (from >= size || n == 0) return {};
  n = std::min(n, size - from);
  if (from == 0 && n == size) return *this;
  NodePtr rest = Split(root_, from).second;
  // A piece cut in two is summarized under the page in force: under another
  // page than the rope's, its summaries are of no one page any more.
  return TRope(Split(rest, n).first, page_ == ActiveCodePage().Number ? page_ : -1);
}

char* TRope::Write(char* out, size_t from, size_t n) const {
  ForEachPiece(from, n, [&](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
    return true;
  });
  return out;
}

std::string TRope::Text() const {
  std::string s(Size(), '\0');
  Write(s.data(), 0, s.size());
  return s;
}

namespace {

// What lies before a piece, added up on the way down to it.
struct TBefore {
  size_t Bytes = 0;
  long long Tabs = 0;
  int State = 0;  // 1: the next byte is a trail byte
  void Add(size_t bytes, const TRunSummary& s) {
    Bytes += bytes;
    Tabs += s.Tabs[State];
    State = s.Inside[State];
  }
};

// The walk down the tree both questions take: into a left subtree when
// goLeft(before, subtree) says so, else stopping at a node's piece when
// here(before, node) says so (or no piece follows), else on to the right.
template <class Left, class Here>
TRope::TPieceAt Walk(const Node* n, Left goLeft, Here here) {
  TBefore b;
  for (;;) {
    if (n->Left && goLeft(b, *n->Left)) {
      n = n->Left.get();
      continue;
    }
    if (n->Left) b.Add(n->Left->Bytes, n->Left->Sum);
    if (here(b, *n) || !n->Right) return {std::string_view(n->Data(), n->Len), b.Bytes, b.Tabs, b.State != 0};
    b.Add(n->Len, n->Piece);
    n = n->Right.get();
  }
}

}  // namespace

TRope::TPieceAt TRope::PieceAt(size_t at) const {
  if (!root_) throw std::logic_error("TRope::PieceAt of an empty rope");
  return Walk(
      root_.get(), [&](const TBefore& b, const Node& left) { return at < b.Bytes + left.Bytes; },
      [&](const TBefore& b, const Node& n) { return at < b.Bytes + n.Len; });
}

TRope::TPieceAt TRope::PieceBelowCells(long long cells, int tabWidth) const {
  if (!root_) throw std::logic_error("TRope::PieceBelowCells of an empty rope");
  auto cellsAfter = [&](const TBefore& b, size_t bytes, const TRunSummary& s) {
    return static_cast<long long>(b.Bytes + bytes) + (tabWidth - 1) * (b.Tabs + s.Tabs[b.State]);
  };
  return Walk(
      root_.get(), [&](const TBefore& b, const Node& left) { return cellsAfter(b, left.Bytes, left.Sum) >= cells; },
      [&](const TBefore& b, const Node& n) { return cellsAfter(b, n.Len, n.Piece) >= cells; });
}

TRunSummary TRope::Summary() const { return root_ ? root_->Sum : TRunSummary{}; }

bool TRope::Summarized() const { return !root_ || page_ == ActiveCodePage().Number; }

namespace {

size_t CountPieces(const Node* n) { return n ? 1 + CountPieces(n->Left.get()) + CountPieces(n->Right.get()) : 0; }
int DepthOf(const Node* n) { return n ? 1 + std::max(DepthOf(n->Left.get()), DepthOf(n->Right.get())) : 0; }

void Check(const Node* n) {
  if (!n) return;
  Check(n->Left.get());
  Check(n->Right.get());
  if (n->Len == 0) throw std::logic_error("rope: an empty piece");
  if (n->Len > MaxPiece() && n->Len > 16) throw std::logic_error("rope: a piece past the largest size");
  if ((n->Left && n->Left->Prio > n->Prio) || (n->Right && n->Right->Prio > n->Prio))
    throw std::logic_error("rope: heap order");
  // The node as it should be, its piece read again from its bytes.
  Node want;
  want.Len = n->Len;
  want.Piece = TRunSummary::Of(n->Data(), n->Len);
  SetTotals(want, n->Left.get(), n->Right.get());
  for (int k = 0; k < 2; ++k)
    if (want.Sum.Tabs[k] != n->Sum.Tabs[k] || want.Sum.Inside[k] != n->Sum.Inside[k] ||
        want.Piece.Tabs[k] != n->Piece.Tabs[k] || want.Piece.Inside[k] != n->Piece.Inside[k])
      throw std::logic_error("rope: a summary");
  if (want.Bytes != n->Bytes) throw std::logic_error("rope: a byte count");
}

}  // namespace

size_t TRope::Pieces() const { return CountPieces(root_.get()); }
int TRope::Depth() const { return DepthOf(root_.get()); }
void TRope::CheckInvariants() const {
  if (Summarized()) Check(root_.get());
}
size_t TRope::NodeBytes() const { return Pieces() * (sizeof(Node) + 16); }

}  // namespace dbcs
