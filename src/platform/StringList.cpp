#include "platform/StringList.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <iterator>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/FileReader.h"
#include "platform/LargeBuffer.h"
#include "platform/MemoryBudget.h"
#include "platform/SizeTuning.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbcs {
namespace {

// Index of the first CR or LF in d[i, n), or n.
size_t NextBreak(const char* d, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (m) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    i += 16;
  }
#endif
  while (i < n && d[i] != '\r' && d[i] != '\n') ++i;
  return i;
}

// Set bits of m, without a library call where the target lacks the instruction.
inline int BitCount(uint64_t m) {
#if defined(__POPCNT__)
  return __builtin_popcountll(m);
#else
  m -= (m >> 1) & 0x5555555555555555ULL;
  m = (m & 0x3333333333333333ULL) + ((m >> 2) & 0x3333333333333333ULL);
  m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((m * 0x0101010101010101ULL) >> 56);
#endif
}

// Bit i set: byte i of the 64 at d is a terminal (see Block). nextIsLf: the
// byte after them is an LF.
uint64_t Terminals64(const char* d, bool nextIsLf) {
  uint64_t lf = 0, cr = 0;
#if defined(__SSE2__)
  const __m128i vcr = _mm_set1_epi8('\r');
  const __m128i vlf = _mm_set1_epi8('\n');
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * q));
    lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * q);
    cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * q);
  }
#else
  for (int i = 0; i < 64; ++i) {
    lf |= static_cast<uint64_t>(d[i] == '\n') << i;
    cr |= static_cast<uint64_t>(d[i] == '\r') << i;
  }
#endif
  // A CR right before an LF is not a terminal: the LF ends that break.
  const uint64_t lfNext = (lf >> 1) | (static_cast<uint64_t>(nextIsLf) << 63);
  return lf | (cr & ~lfNext);
}

// Offset of the terminal of the line starting at s of d[0, n): its break's
// last byte, or n.
size_t TerminalFrom(const char* d, size_t s, size_t n) {
  size_t b = NextBreak(d, s, n);
  if (b + 1 < n && d[b] == '\r' && d[b + 1] == '\n') ++b;
  return b;
}

// Start of the line r lines after the one starting at s, in d[0, n).
size_t SkipLines(const char* d, size_t s, size_t n, int r) {
  while (r > 0 && s + 64 < n) {
    uint64_t m = Terminals64(d + s, d[s + 64] == '\n');
    const int c = BitCount(m);
    if (c < r) {
      r -= c;
      s += 64;
      continue;
    }
    for (; r > 1; --r) m &= m - 1;
    return s + static_cast<size_t>(__builtin_ctzll(m)) + 1;
  }
  for (; r > 0; --r) s = TerminalFrom(d, s, n) + 1;
  return s;
}

// End of the text of a line from s to terminal t.
size_t ContentEnd(const char* d, size_t s, size_t t, size_t n) {
  if (t < n && d[t] == '\n' && t > s && d[t - 1] == '\r') return t - 1;
  return t;
}

// Packed lines are found through their terminals: the byte that ends each
// line's break (the LF of CR LF, a lone CR, an LF), or the text's end for a last
// line without a break. Lines are grouped 2^shift at a time; each group's first
// line start is kept, and each line's terminal as an offset from it, in two or
// four bytes. Groups of short lines (kScanBytes at most, as in files of only
// line breaks) keep no offsets and may be larger: their lines are found by
// reading the group.
constexpr int kOffsetShift = 4;        // 16 lines a group when offsets are kept
constexpr int kMaxScanShift = 10;
constexpr size_t kScanBytes = 512;
// Blocks of very short lines may hold this many lines, within kDenseBytes.
constexpr int kMaxDenseLines = 8192;
constexpr uint64_t kDenseBytes = 16 * 1024;


}  // namespace

struct TStringList::Block {
  std::shared_ptr<const ByteChunk> chunk;  // packed when set
  uint64_t base = 0;                       // packed: chunk offset of line 0
  // Packed: the start of each group from base, then each line's terminal
  // from its group's start, `width` bytes each (none when width is 0).
  std::vector<uint32_t> index;
  int count = 0;                           // packed: lines
  uint8_t width = 0;
  uint8_t shift = kOffsetShift;
  std::vector<std::string> lines;          // owned
  TRope tree;                              // a tree block's one line
  // Get's copy of the tree line, made on first use.
  mutable std::shared_ptr<const std::string> flat;

  bool Packed() const { return chunk != nullptr; }
  bool Tree() const { return !tree.Empty(); }
  int Size() const { return Packed() ? count : Tree() ? 1 : static_cast<int>(lines.size()); }
  TLineView View(int k) const {
    if (Tree()) return TLineView(&tree);
    return TLineView(Get(k));
  }
  std::string_view Flat() const {
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (!flat) flat = std::make_shared<const std::string>(tree.Text());
    return *flat;
  }

  static size_t Groups(int n, int shift) {
    return (static_cast<size_t>(n) + (size_t{1} << shift) - 1) >> shift;
  }
  static size_t OffsetWords(int n, int width) {
    return (static_cast<size_t>(n) * static_cast<size_t>(width) + 3) / 4;
  }
  size_t IndexWords(int n) const { return Groups(n, shift) + OffsetWords(width ? n : 0, width); }
  uint64_t GroupStart(int k) const { return base + index[static_cast<size_t>(k) >> shift]; }
  uint32_t Offset(int k) const {
    const char* p = reinterpret_cast<const char*>(index.data() + Groups(count, shift)) +
                    static_cast<size_t>(k) * width;
    if (width == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Packed: chunk offsets of line k's first byte and of its terminal.
  uint64_t StartOf(int k) const {
    const int r = k & ((1 << shift) - 1);
    if (r == 0) return GroupStart(k);
    if (width) return GroupStart(k) + Offset(k - 1) + 1;
    return SkipLines(chunk->Data(), GroupStart(k), chunk->Size(), r);
  }
  uint64_t TerminalOf(int k, uint64_t start) const {
    if (width) return GroupStart(k) + Offset(k);
    return TerminalFrom(chunk->Data(), start, chunk->Size());
  }
  std::string_view Line(uint64_t s, uint64_t t) const {
    const char* d = chunk->Data();
    return {d + s, ContentEnd(d, s, t, chunk->Size()) - s};
  }
  std::string_view Get(int k) const {
    if (Tree()) return Flat();
    if (!Packed()) return lines[static_cast<size_t>(k)];
    uint64_t s = StartOf(k);
    return Line(s, TerminalOf(k, s));
  }
  // Calls f with the start and terminal of lines [k, k + n) in turn, reading
  // each group once.
  template <class F>
  void ForEachPacked(int k, int n, F&& f) const {
    uint64_t s = StartOf(k);
    for (int j = k; j < k + n; ++j) {
      const uint64_t t = TerminalOf(j, s);
      f(s, t);
      s = t + 1;
    }
  }
  template <class F>
  void ForEach(int k, int n, F&& f) const {
    if (Tree()) {
      f(Flat());
      return;
    }
    if (!Packed()) {
      for (int j = k; j < k + n; ++j) f(std::string_view(lines[static_cast<size_t>(j)]));
      return;
    }
    ForEachPacked(k, n, [&](uint64_t s, uint64_t t) { f(Line(s, t)); });
  }
  // Packed: end of the last line's text, from base.
  uint64_t Bytes() const {
    uint64_t s = StartOf(count - 1);
    uint64_t t = TerminalOf(count - 1, s);
    return ContentEnd(chunk->Data(), s, t, chunk->Size()) - base;
  }
  // Widest group of 2^shift lines of the n whose terminals are term[0, n).
  static size_t WidestGroup(const uint32_t* term, int n, int shift) {
    size_t widest = 0;
    for (size_t first = 0; first < static_cast<size_t>(n); first += size_t{1} << shift) {
      const size_t end = std::min(first + (size_t{1} << shift), static_cast<size_t>(n));
      const size_t start = first ? term[first - 1] + 1 : 0;
      widest = std::max<size_t>(widest, term[end - 1] + 1 - start);
    }
    return widest;
  }
  // Packs lines whose terminals lie at term[0, n) from base (chunk and base
  // set already); allocates before it changes anything.
  void Pack(const uint32_t* term, int n) {
    int w = 0, sh = kOffsetShift;
    const size_t widest = WidestGroup(term, n, sh);
    if (widest > kScanBytes) {
      w = widest <= 0xFFFF ? 2 : 4;
    } else {
      while (sh < kMaxScanShift && (size_t{1} << sh) < static_cast<size_t>(n) &&
             WidestGroup(term, n, sh + 1) <= kScanBytes)
        ++sh;
    }
    const size_t groups = Groups(n, sh);
    std::vector<uint32_t> packed(groups + OffsetWords(w ? n : 0, w));
    char* offsets = reinterpret_cast<char*>(packed.data() + groups);
    for (size_t g = 0; g < groups; ++g) {
      const size_t first = g << sh;
      const uint32_t start = first ? term[first - 1] + 1 : 0;
      packed[g] = start;
      if (!w) continue;
      const size_t end = std::min(first + (size_t{1} << sh), static_cast<size_t>(n));
      for (size_t j = first; j < end; ++j) {
        const uint32_t off = term[j] - start;
        if (w == 2) {
          const auto v = static_cast<uint16_t>(off);
          std::memcpy(offsets + 2 * j, &v, 2);
        } else {
          std::memcpy(offsets + 4 * j, &off, 4);
        }
      }
    }
    index = std::move(packed);
    count = n;
    width = static_cast<uint8_t>(w);
    shift = static_cast<uint8_t>(sh);
  }
  // Copies the lines out of the chunk; on failure the block is as it was.
  // A tree block stays as it is.
  void Unpack() {
    if (!Packed()) return;
    std::vector<std::string> owned;
    owned.reserve(static_cast<size_t>(count));
    ForEach(0, count, [&](std::string_view line) { owned.emplace_back(line); });
    lines = std::move(owned);
    Drop();
  }
  // Forgets the packed lines: no allocation.
  void Drop() noexcept {
    std::vector<uint32_t>().swap(index);
    chunk.reset();
    tree = TRope();
    flat.reset();
    count = 0;
    width = 0;
  }
  // A new block for lines [k, Size()): packed, a copy of their index; owned,
  // room for them, still empty.
  std::unique_ptr<Block> NewTail(int k) const {
    const int n = Size() - k;
    if (Packed()) return PackedPart(k, n);
    auto nb = std::make_unique<Block>();
    nb->lines.reserve(static_cast<size_t>(n));
    return nb;
  }
  // Packed: a new block of lines [k, k + n) sharing this block's text.
  std::unique_ptr<Block> PackedPart(int k, int n) const {
    auto nb = std::make_unique<Block>();
    if (k == 0 && n == count) {
      nb->index = index;  // the same lines: the index as it is
      nb->count = count;
      nb->width = width;
      nb->shift = shift;
    } else {
      std::vector<uint32_t> term;
      term.reserve(static_cast<size_t>(n));
      const uint64_t from = StartOf(k);
      ForEachPacked(k, n, [&](uint64_t, uint64_t t) { term.push_back(static_cast<uint32_t>(t - from)); });
      nb->Pack(term.data(), n);
    }
    nb->base = StartOf(k);
    nb->chunk = chunk;
    return nb;
  }
  // A new block holding a copy of lines [k, k + n): packed lines and trees
  // share their text.
  std::unique_ptr<Block> Copy(int k, int n) const {
    if (Packed()) {
      chunk->MarkShared();
      return PackedPart(k, n);
    }
    auto nb = std::make_unique<Block>();
    if (Tree()) {
      nb->tree = tree;
      return nb;
    }
    nb->lines.assign(lines.begin() + k, lines.begin() + k + n);
    return nb;
  }
  // Moves lines [k, Size()) into nb, made by NewTail(k); cannot fail.
  void MoveTail(int k, Block& nb) noexcept {
    if (Packed()) {
      Truncate(k);
      return;
    }
    for (size_t j = static_cast<size_t>(k); j < lines.size(); ++j) nb.lines.push_back(std::move(lines[j]));
    lines.resize(static_cast<size_t>(k));
  }
  // Packed: keeps lines [0, k), 0 < k <= count.
  void Truncate(int k) noexcept {
    const size_t groups = Groups(k, shift);
    if (width)
      std::memmove(index.data() + groups, index.data() + Groups(count, shift),
                   static_cast<size_t>(k) * width);
    index.resize(IndexWords(k));
    count = k;
  }
  size_t MemoryUsed() const {
    size_t m = sizeof(Block) + index.capacity() * sizeof(uint32_t) + lines.capacity() * sizeof(std::string) +
               tree.NodeBytes();
    for (const std::string& l : lines)
      if (l.capacity() > 15) m += l.capacity() + 1;
    return m;
  }
};

namespace {

constexpr TLineLimits kDefaultLimits{INT32_MAX - 2, INT32_MAX - 2};
TLineLimits g_limits = kDefaultLimits;

}  // namespace

TLineLimits LineLimits() { return g_limits; }

void SetLineLimitsForTesting(TLineLimits limits) {
  g_limits.MaxLineBytes = limits.MaxLineBytes > 0 ? limits.MaxLineBytes : kDefaultLimits.MaxLineBytes;
  g_limits.MaxLines = limits.MaxLines > 0 ? limits.MaxLines : kDefaultLimits.MaxLines;
}

void RequireLineLength(long long bytes) {
  if (bytes > g_limits.MaxLineBytes) throw EOutOfMemory("2 GiB を超える行は開けません");
}

void RequireLineCount(long long lines) {
  if (lines > g_limits.MaxLines) throw EOutOfMemory("行が多すぎます");
}

bool TreeLine(size_t n) { return n >= std::max<size_t>(SizeTuning().TreeLineBytes, 1); }

std::string TLineView::Copy(size_t from, size_t n) const {
  std::string s;
  if (from >= Size()) return s;
  s.resize(std::min(n, Size() - from));
  Write(s.data(), from, s.size());
  return s;
}

char* TLineView::Write(char* out, size_t from, size_t n) const {
  ForEachPiece(from, n, [&](std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
    return true;
  });
  return out;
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

void TNewLine::MakeTree() {
  rope_ = TRope::Copy(flat_);
  std::string().swap(flat_);
  tree_ = true;
}

void TNewLine::Add(std::string_view text) {
  if (text.empty()) return;
  if (!tree_ && !TreeLine(flat_.size() + text.size())) {
    flat_.append(text);
    return;
  }
  if (!tree_) {
    // Copied once, with the text, into the tree's buffers.
    TRope joined = TRope::Copy(flat_ + std::string(text));
    rope_ = std::move(joined);
    std::string().swap(flat_);
    tree_ = true;
    return;
  }
  rope_ = TRope::Join(rope_, TRope::Copy(text));
}

void TNewLine::Add(const TLineView& line, size_t from, size_t n) {
  if (from >= line.Size() || n == 0) return;
  n = std::min(n, line.Size() - from);
  if (!line.Tree()) return Add(line.Flat().substr(from, n));
  if (!tree_ && !TreeLine(flat_.size() + n)) {
    line.ForEachPiece(from, n, [&](std::string_view piece) {
      flat_.append(piece);
      return true;
    });
    return;
  }
  TRope part = line.Tree()->Slice(from, n);
  TRope head = tree_ ? rope_ : TRope::Copy(flat_);
  rope_ = TRope::Join(head, part);
  std::string().swap(flat_);
  tree_ = true;
}

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

void TStringList::Resized(size_t b) { blocks_.SetSize(b, BlockAt(b).Size()); }

TStringList::Where TStringList::Locate(int i) const {
  auto [b, k] = blocks_.Locate(i);
  return {b, k};
}

std::string_view TStringList::Get(int i) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  Where w = Locate(i);
  return BlockAt(w.block).Get(w.index);
}

TLineView TStringList::View(int i) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  Where w = Locate(i);
  return BlockAt(w.block).View(w.index);
}

bool TStringList::CheapToMerge(size_t b) const {
  const Block& blk = BlockAt(b);
  if (blk.Tree()) return false;
  return !blk.Packed() || (blk.Size() < kSmallLines && blk.Bytes() <= SizeTuning().PackedBlockBytes);
}

TStringList::Where TStringList::Editable(int i, bool keepText) {
  Where w = Locate(i);
  if (BlockAt(w.block).Tree()) {
    // The tree's line becomes a string.
    Block& blk = BlockAt(w.block);
    std::vector<std::string> one(1);
    if (keepText) one[0] = blk.tree.Text();
    blk.Drop();
    blk.lines = std::move(one);
    return w;
  }
  if (CheapToMerge(w.block)) {
    BlockAt(w.block).Unpack();
    return w;
  }
  // Cut the line out of the large packed block rather than copy the block;
  // a line about to be replaced or removed is not copied at all.
  SplitAt(i + 1);
  size_t b = SplitAt(i);
  Block& blk = BlockAt(b);
  std::vector<std::string> one(1);
  if (keepText) one[0] = blk.Get(0);
  blk.Drop();
  blk.lines = std::move(one);
  return {b, 0};
}

void TStringList::Put(int i, std::string s) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  RequireLineLength(static_cast<long long>(s.size()));
  if (TreeLine(s.size())) return PutTree(i, TRope::Copy(s));
  Where w = Editable(i);
  BlockAt(w.block).lines[static_cast<size_t>(w.index)] = std::move(s);
  Tidy(w.block);
}

void TStringList::Put(int i, TNewLine&& line) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  RequireLineLength(static_cast<long long>(line.Size()));
  if (!line.tree_) return Put(i, std::move(line.flat_));
  if (!TreeLine(line.Size())) return Put(i, line.rope_.Text());
  PutTree(i, std::move(line.rope_));
}

void TStringList::PutTree(int i, TRope&& t) {
  SplitAt(i + 1);
  const size_t b = SplitAt(i);
  // Nothing below can fail: the block holds line i alone.
  Block& blk = BlockAt(b);
  std::vector<std::string>().swap(blk.lines);
  blk.Drop();
  blk.tree = std::move(t);
  Tidy(b);
}

void TStringList::ReplaceInLine(int i, size_t pos, size_t n, std::string_view text) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  Where w = Locate(i);
  const Block& blk = BlockAt(w.block);
  const TLineView line = blk.View(w.index);
  if (pos > line.Size() || n > line.Size() - pos) throw std::out_of_range("TStringList::ReplaceInLine");
  const size_t grown = line.Size() - n + text.size();
  RequireLineLength(static_cast<long long>(grown));
  if (line.Tree() || TreeLine(grown)) {
    TNewLine joined;
    joined.Add(line, 0, pos);
    joined.Add(text);
    joined.Add(line, pos + n, line.Size() - pos - n);
    return Put(i, std::move(joined));
  }
  Where e = Editable(i, true);
  BlockAt(e.block).lines[static_cast<size_t>(e.index)].replace(pos, n, text);
}

void TStringList::Insert(int i, TNewLine&& line) {
  if (!line.tree_) return Insert(i, std::move(line.flat_));
  if (!TreeLine(line.Size())) return Insert(i, line.rope_.Text());
  if (i < 0 || i > count_) throw EStringListError(i);
  RequireLineCount(static_cast<long long>(count_) + 1);
  RequireLineLength(static_cast<long long>(line.Size()));
  InsertTree(SplitAt(i), std::move(line.rope_));
}

void TStringList::InsertTree(size_t b, TRope&& t) {
  auto nb = std::make_unique<Block>();
  nb->tree = std::move(t);
  blocks_.Insert(b, Slot{0, std::move(nb)});
  ++count_;
  Resized(b);
  Tidy(b);
}

void TStringList::Insert(int i, std::string s) {
  if (i < 0 || i > count_) throw EStringListError(i);
  RequireLineCount(static_cast<long long>(count_) + 1);
  RequireLineLength(static_cast<long long>(s.size()));
  if (TreeLine(s.size())) return InsertTree(SplitAt(i), TRope::Copy(s));
  size_t b;
  if (i == count_ && !blocks_.empty() && CheapToMerge(blocks_.size() - 1)) {
    b = blocks_.size() - 1;
    BlockAt(b).Unpack();
    BlockAt(b).lines.push_back(std::move(s));
  } else if (i < count_ && CheapToMerge(Locate(i).block)) {
    Where w = Locate(i);
    b = w.block;
    Block& blk = BlockAt(b);
    blk.Unpack();
    blk.lines.insert(blk.lines.begin() + w.index, std::move(s));
  } else {
    // A new one-line block at a block boundary.
    b = SplitAt(i);
    auto nb = std::make_unique<Block>();
    nb->lines.push_back(std::move(s));
    blocks_.Insert(b, Slot{0, std::move(nb)});
  }
  ++count_;
  Resized(b);
  Tidy(b);
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  Where w = Editable(i);
  Block& blk = BlockAt(w.block);
  blk.lines.erase(blk.lines.begin() + w.index);
  --count_;
  Resized(w.block);
  Tidy(w.block);
}

void TStringList::Clear() {
  blocks_.Clear();
  count_ = 0;
}

void TStringList::Swap(TStringList& other) noexcept {
  std::swap(blocks_, other.blocks_);
  std::swap(count_, other.count_);
}

void TStringList::Tidy(size_t b) noexcept {
  try {
    Regroup(b);
  } catch (const std::bad_alloc&) {
    // Left as it is: a block larger or smaller than usual holds the same lines.
  }
}

void TStringList::Regroup(size_t b) {
  if (b >= blocks_.size()) return;
  Block& blk = BlockAt(b);
  int n = blk.Size();
  if (n == 0) {
    blocks_.Erase(b);
    return;
  }
  if (!blk.Packed() && n > kSplitLines) {
    SplitBlock(b, n / 2);
    return;
  }
  if (n >= kSmallLines || !CheapToMerge(b)) return;
  // Merge with the smaller neighbour that is cheap to copy.
  auto candidate = [&](size_t nb) {
    return CheapToMerge(nb) && blocks_[nb].size + n <= kMaxLines ? blocks_[nb].size : INT_MAX;
  };
  int prev = b > 0 ? candidate(b - 1) : INT_MAX;
  int next = b + 1 < blocks_.size() ? candidate(b + 1) : INT_MAX;
  if (prev == INT_MAX && next == INT_MAX) return;
  size_t first = prev <= next ? b - 1 : b;
  Block& a = BlockAt(first);
  Block& c = BlockAt(first + 1);
  a.Unpack();
  c.Unpack();
  a.lines.reserve(a.lines.size() + c.lines.size());
  a.lines.insert(a.lines.end(), std::make_move_iterator(c.lines.begin()),
                 std::make_move_iterator(c.lines.end()));
  blocks_.Erase(first + 1);
  Resized(first);
}

void TStringList::TidyAround(size_t seam) {
  if (seam < blocks_.size()) Tidy(seam);
  if (seam > 0 && seam - 1 < blocks_.size()) Tidy(seam - 1);
}

void TStringList::SplitBlock(size_t b, int k) {
  std::unique_ptr<Block> nb = BlockAt(b).NewTail(k);
  blocks_.ReserveInsert(b + 1, 1);
  // Nothing below can fail.
  BlockAt(b).MoveTail(k, *nb);
  blocks_.Insert(b + 1, Slot{0, std::move(nb)});
  Resized(b);
  Resized(b + 1);
}

size_t TStringList::SplitAt(int i) {
  if (i >= count_) return blocks_.size();
  Where w = Locate(i);
  if (w.index == 0) return w.block;
  SplitBlock(w.block, w.index);
  return w.block + 1;
}

void TStringList::Splice(int at, int removed, TStringList& src, int from, int n) {
  if (n < 0 || removed < 0) throw EStringListError(n < 0 ? n : removed);
  if (&src == this) throw std::logic_error("TStringList::Splice within one list");
  if (from < 0 || from + static_cast<long long>(n) > src.count_) throw EStringListError(from);
  if (at < 0 || at + static_cast<long long>(removed) > count_) throw EStringListError(at);
  if (n == 0 && removed == 0) return;
  RequireLineCount(static_cast<long long>(count_) - removed + n);

  // Cut points first: each split keeps every line where it is.
  const size_t sb = src.SplitAt(from);
  const size_t se = src.SplitAt(from + n);
  const size_t db = SplitAt(at);
  const size_t de = SplitAt(at + removed);
  std::vector<Slot> moved, gone;
  moved.reserve(se - sb);
  gone.reserve(de - db);
  blocks_.ReserveInsert(de, se - sb);

  // The change itself: nothing below can fail.
  src.blocks_.TakeInto(sb, se, moved);
  src.count_ -= n;
  blocks_.Insert(de, std::move(moved));
  blocks_.TakeInto(db, de, gone);
  count_ += n - removed;
  src.TidyAround(sb);
  TidyAround(db + (se - sb));
  TidyAround(db);
}

void TStringList::CopyLinesTo(TStringList& out, int from, int n) const {
  if (&out == this) throw std::logic_error("TStringList::CopyLinesTo within one list");
  if (n <= 0) return;
  RequireLineCount(static_cast<long long>(out.count_) + n);
  std::vector<Slot> copies;
  size_t memory = 0, checked = 0;
  ForEachRun(from, n, [&](const Block& blk, int k, int take) {
    copies.push_back(Slot{take, blk.Copy(k, take)});
    memory += copies.back().block->MemoryUsed() + sizeof(Slot);
    if (memory - checked > (size_t{64} << 20)) {
      RequireMemory(memory - checked, "行の索引");
      checked = memory;
    }
  });
  const size_t seam = out.blocks_.size();
  out.blocks_.ReserveInsert(seam, copies.size());
  // Nothing below can fail.
  out.blocks_.Insert(seam, std::move(copies));
  out.count_ += n;
  out.TidyAround(seam);
}

template <class F>
void TStringList::ForEachRun(int from, int n, F f) const {
  if (n <= 0) return;
  if (from < 0 || from + static_cast<long long>(n) > count_) throw EStringListError(from);
  Where w = Locate(from);
  size_t b = w.block;
  int k = w.index, left = n;
  while (left > 0) {
    const Block& blk = BlockAt(b);
    const int take = std::min(left, blk.Size() - k);
    f(blk, k, take);
    left -= take;
    ++b;
    k = 0;
  }
}

TStringList::TTextRun TStringList::TextRunFrom(int i, int maxLines) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  const Where w = Locate(i);
  const Block& blk = BlockAt(w.block);
  if (!blk.Packed()) return {i, 1, blk.Get(w.index)};
  const int n = static_cast<int>(std::min<long long>(std::max(maxLines, 1), blk.Size() - w.index));
  const uint64_t s = blk.StartOf(w.index);
  const int last = w.index + n - 1;
  const uint64_t lastStart = n == 1 ? s : blk.StartOf(last);
  const char* d = blk.chunk->Data();
  const uint64_t e = ContentEnd(d, lastStart, blk.TerminalOf(last, lastStart), blk.chunk->Size());
  return {i, n, std::string_view(d + s, e - s)};
}

TStringList::TTextRun TStringList::TextRunTo(int i, int maxLines) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  const Where w = Locate(i);
  const Block& blk = BlockAt(w.block);
  if (!blk.Packed()) return {i, 1, blk.Get(w.index)};
  const int n = std::min(std::max(maxLines, 1), w.index + 1);
  return TextRunFrom(i - n + 1, n);
}

template <class F>
void TStringList::ForEachLine(int from, int n, F f) const {
  ForEachRun(from, n, [&](const Block& blk, int k, int take) { blk.ForEach(k, take, f); });
}

std::string_view TStringList::ShortLinesText(const Block& blk, int k, int n, bool& lastBreak) {
  if (!blk.Packed() || n <= 0) return {};
  const char* d = blk.chunk->Data();
  const uint64_t s = blk.StartOf(k), t = blk.TerminalOf(k + n - 1, blk.StartOf(k + n - 1));
  lastBreak = t < blk.chunk->Size();
  const uint64_t e = lastBreak ? t + 1 : t;
  if (e - s > 64 * static_cast<uint64_t>(n)) return {};
  return {d + s, e - s};
}

namespace {

// Text with breaks of any kind (CR, LF, CR LF) rewritten as LF: its length,
// and writing it to out. Sixteen bytes at a time where SSE2 is there, and
// runs between CRs copied whole: breaks are dense where these are used.
size_t LfLength(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t crlf = 0, i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int pairs = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, lf)));
    crlf += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(pairs)));
  }
#endif
  for (; i + 1 < n; ++i) crlf += p[i] == '\r' && p[i + 1] == '\n';
  return n - crlf;
}

char* WriteLf(char* out, std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto* cr = static_cast<const char*>(std::memchr(p + i, '\r', n - i));
    const size_t at = cr ? static_cast<size_t>(cr - p) : n;
    std::memcpy(out, p + i, at - i);
    out += at - i;
    if (at == n) break;
    if (!(at + 1 < n && p[at + 1] == '\n')) *out++ = '\n';  // a CR alone; before an LF it goes
    i = at + 1;
  }
  return out;
}

// Whether every break in text is a CR LF: a text joined by CR LF is then
// the text itself.
bool OnlyCrLfBreaks(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(a, cr));
    const int lfsAfter = _mm_movemask_epi8(_mm_cmpeq_epi8(b, lf));
    const int lfs = _mm_movemask_epi8(_mm_cmpeq_epi8(a, lf));
    // Each CR has its LF after it, and each LF its CR before it.
    if (crs != (crs & lfsAfter) || (lfs & ~(crs << 1) & ~1)) return false;
    if ((lfs & 1) && (i == 0 || p[i - 1] != '\r')) return false;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n')) return false;
    if (p[i] == '\n' && !(i > 0 && p[i - 1] == '\r')) return false;
  }
  return true;
}

}  // namespace

// Lines joined by LF, as deletions record them, come from the packed text in
// runs when lines are short: a call per line is most of the cost for files
// of short lines. So do lines joined by CR LF, as copies take them, where the
// packed text has only CR LF breaks.
size_t TStringList::TextLength(int from, int n, std::string_view lineEnd) const {
  size_t total = 0;
  ForEachRun(from, n, [&](const Block& blk, int k, int take) {
    bool lastBreak = false;
    const std::string_view text = lineEnd == "\n" ? ShortLinesText(blk, k, take, lastBreak) : std::string_view();
    if (!text.empty()) {
      total += LfLength(text) + (lastBreak ? 0 : 1);
      return;
    }
    if (blk.Tree()) {
      total += blk.tree.Size() + lineEnd.size();
      return;
    }
    blk.ForEach(k, take, [&](std::string_view line) { total += line.size() + lineEnd.size(); });
  });
  return total;
}

char* TStringList::WriteText(char* out, int from, int n, std::string_view lineEnd) const {
  ForEachRun(from, n, [&](const Block& blk, int k, int take) {
    bool lastBreak = false;
    const bool crLf = lineEnd == "\r\n";
    const std::string_view text = ShortLinesText(blk, k, take, lastBreak);
    if (!text.empty() && !crLf) {
      out = WriteLf(out, text);
      if (!lastBreak) *out++ = '\n';
      return;
    }
    if (!text.empty() && crLf && OnlyCrLfBreaks(text)) {
      std::memcpy(out, text.data(), text.size());
      out += text.size();
      if (!lastBreak) out = std::copy(lineEnd.begin(), lineEnd.end(), out);
      return;
    }
    if (blk.Tree()) {
      out = blk.tree.Write(out, 0, blk.tree.Size());
      out = std::copy(lineEnd.begin(), lineEnd.end(), out);
      return;
    }
    blk.ForEach(k, take, [&](std::string_view line) {
      std::memcpy(out, line.data(), line.size());
      out += line.size();
      std::memcpy(out, lineEnd.data(), lineEnd.size());
      out += lineEnd.size();
    });
  });
  return out;
}

void TStringList::AppendText(std::string& out, int from, int n) const {
  size_t old = out.size();
  out.resize(old + TextLength(from, n));  // one allocation, however large
  WriteText(out.data() + old, from, n);
}

std::string TStringList::Text() const {
  std::string out;
  AppendText(out, 0, count_);
  return out;
}

// Splits text into packed blocks as it arrives, finding each line's terminal
// (see Block) 64 bytes at a time. Whatever it throws leaves the list alone:
// the blocks are its own until Commit.
class TStringList::Indexer : public TextSink {
 public:
  void Take(const std::shared_ptr<ByteChunk>& chunk, size_t size, bool last) override {
    if (!chunk_) chunk_ = chunk;
    const char* d = chunk->Data();
    // Bytes before `ready` are known to be terminals or not: a CR needs the
    // byte after it.
    const size_t ready = last ? size : size - (size > 0);
    while (pos_ + 64 <= ready) {
      Lines(d, size, Terminals64(d + pos_, pos_ + 64 < size && d[pos_ + 64] == '\n'));
      pos_ += 64;
    }
    for (; pos_ < ready; ++pos_) {
      const char c = d[pos_];
      if (c == '\n' || (c == '\r' && !(pos_ + 1 < size && d[pos_ + 1] == '\n'))) Line(d, pos_, size);
    }
    // A line still open must fit the limit as it grows.
    if (ready > lineStart_ && ready - lineStart_ - 1 > static_cast<size_t>(LineLimits().MaxLineBytes))
      RequireLineLength(static_cast<long long>(ready - lineStart_ - 1));
    if (!last) return;
    if (lineStart_ < size) Line(d, size, size);  // the last line has no break
    Close();
  }
  size_t MemoryUsed() const override { return memory_; }

  // Readies the blocks for Commit: the one allocation left.
  void Finish() { seq_.Insert(0, std::move(blocks_)); }
  // Makes the blocks the lines of list; cannot fail.
  void Commit(TStringList& list) noexcept {
    list.blocks_ = std::move(seq_);
    list.count_ = static_cast<int>(lines_);
  }

 private:
  // The lines ending at the terminals marked in mask, bit i for byte pos_ + i.
  // Most lines take the few steps of the loop; the rest, Line.
  void Lines(const char* d, size_t size, uint64_t mask) {
    if (!mask) return;
    uint32_t* term = term_.data();
    int count = count_;
    const int n = BitCount(mask);
    if (count > 0 && count + n <= cap_ && pos_ + 63 - base_ <= fastSpan_ && pos_ + 64 - lineStart_ < treeBytes_) {
      // No line here can close the block or pass a limit.
      const auto rel = static_cast<uint32_t>(pos_ - base_);
      if (n == 64) {
        for (uint32_t i = 0; i < 64; ++i) term[count + static_cast<int>(i)] = rel + i;
        count += 64;
      } else {
        count = Decode(mask, n, rel, term, count);
      }
      count_ = count;
      lineStart_ = base_ + term[count - 1] + 1;
      return;
    }
    for (; mask; mask &= mask - 1) {
      const size_t t = pos_ + static_cast<size_t>(__builtin_ctzll(mask));
      if (count == cap_ || t - base_ > fastSpan_ || t - lineStart_ >= treeBytes_) {
        count_ = count;
        Line(d, t, size);
        count = count_;
        continue;
      }
      term[count++] = static_cast<uint32_t>(t - base_);
      lineStart_ = t + 1;
    }
    count_ = count;
  }
  // Writes rel plus the offset of each of the n bits set in mask to term from
  // index count on, in order; may write up to 7 entries past them. Returns the
  // new count.
  static int Decode(uint64_t mask, int n, uint32_t rel, uint32_t* term, int count) {
#if defined(__SSE2__)
    if (n >= 12) {
      // Eight bits at a time: the offsets of a byte's set bits from a table.
      // Entry v: the offsets of v's set bits, then (last byte) how many there are.
      static const std::array<std::array<uint8_t, 9>, 256> kBits = [] {
        std::array<std::array<uint8_t, 9>, 256> t{};
        for (int v = 0; v < 256; ++v) {
          int k = 0;
          for (int b = 0; b < 8; ++b)
            if (v >> b & 1) t[static_cast<size_t>(v)][static_cast<size_t>(k++)] = static_cast<uint8_t>(b);
          t[static_cast<size_t>(v)][8] = static_cast<uint8_t>(k);
        }
        return t;
      }();
      const __m128i zero = _mm_setzero_si128();
      for (int byte = 0; byte < 8; ++byte) {
        const auto v = static_cast<uint8_t>(mask >> (8 * byte));
        if (!v) continue;
        const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBits[v].data()));
        const __m128i words = _mm_unpacklo_epi8(bits, zero);
        const __m128i at = _mm_set1_epi32(static_cast<int>(rel + 8 * static_cast<uint32_t>(byte)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(term + count), _mm_add_epi32(_mm_unpacklo_epi16(words, zero), at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(term + count + 4), _mm_add_epi32(_mm_unpackhi_epi16(words, zero), at));
        count += kBits[v][8];
      }
      return count;
    }
#endif
    (void)n;
    for (; mask; mask &= mask - 1) term[count++] = rel + static_cast<uint32_t>(__builtin_ctzll(mask));
    return count;
  }
  // The line from lineStart_ ends at terminal t.
  void Line(const char* d, size_t t, size_t size) {
    if (t - lineStart_ > static_cast<size_t>(LineLimits().MaxLineBytes))
      RequireLineLength(static_cast<long long>(ContentEnd(d, lineStart_, t, size) - lineStart_));
    if (t - lineStart_ >= treeBytes_) {
      const size_t end = ContentEnd(d, lineStart_, t, size);
      if (end - lineStart_ >= treeBytes_) return TreeLine(end, t);
    }
    if (count_ == cap_) {
      // A block of very short lines may go on.
      if (cap_ == kMaxLines && t - base_ <= kDenseBytes)
        cap_ = kMaxDenseLines;
      else
        Close();
    } else if (count_ > 0 && t - base_ > (cap_ == kMaxLines ? packedBytes_ : kDenseBytes)) {
      Close();
    }
    if (count_ == 0) base_ = lineStart_;
    term_[static_cast<size_t>(count_++)] = static_cast<uint32_t>(t - base_);
    lineStart_ = t + 1;
    fastSpan_ = std::min<uint64_t>(cap_ == kMaxLines ? packedBytes_ : kDenseBytes,
                                   static_cast<uint64_t>(LineLimits().MaxLineBytes));
  }
  // The long line from lineStart_ to end (its terminal t): a block of its own,
  // a tree of pieces of the text, summarised now so no key reads it whole.
  void TreeLine(size_t end, size_t t) {
    Close();
    RequireLineCount(lines_ + 1);
    auto b = std::make_unique<Block>();
    b->tree = TRope::View(chunk_, lineStart_, end - lineStart_);
    memory_ += b->MemoryUsed();
    const size_t before = blocks_.capacity();
    blocks_.push_back(Slot{1, std::move(b)});
    memory_ += (blocks_.capacity() - before) * sizeof(Slot);
    CheckMemory();
    ++lines_;
    lineStart_ = t + 1;
    base_ = lineStart_;  // the next block starts here
  }
  void CheckMemory() {
    if (memory_ - checked_ > (size_t{64} << 20)) {
      RequireMemory(memory_ - checked_, "行の索引");
      checked_ = memory_;
    }
  }
  void Close() {
    if (count_ == 0) return;
    RequireLineCount(lines_ + count_);
    const size_t before = blocks_.capacity();
    auto b = std::make_unique<Block>();
    b->base = base_;
    b->Pack(term_.data(), count_);
    b->chunk = chunk_;
    memory_ += b->MemoryUsed() + 16 * 2;  // with the allocator's own share
    blocks_.push_back(Slot{count_, std::move(b)});
    memory_ += (blocks_.capacity() - before) * sizeof(Slot);
    CheckMemory();
    lines_ += count_;
    count_ = 0;
    cap_ = kMaxLines;
  }

  std::shared_ptr<const ByteChunk> chunk_;
  std::vector<Slot> blocks_;
  TBlockSequence<Slot> seq_;
  // The open block's terminals from base_, with room for Decode's overrun.
  std::array<uint32_t, kMaxDenseLines + 8> term_{};
  int count_ = 0;                                // lines in the open block
  int cap_ = kMaxLines;                          // lines it may hold
  uint64_t base_ = 0;
  uint64_t fastSpan_ = 0;  // a line ending within this of base_ needs no checks
  const uint64_t packedBytes_ = SizeTuning().PackedBlockBytes;
  const size_t treeBytes_ = std::max<size_t>(SizeTuning().TreeLineBytes, 1);
  size_t pos_ = 0;         // next byte to classify
  size_t lineStart_ = 0;   // start of the open line
  long long lines_ = 0;    // lines in closed blocks
  size_t memory_ = 0;      // held by the blocks
  size_t checked_ = 0;     // of which found to fit
};

void TStringList::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) {
    Clear();
    return;
  }
  auto chunk = ChunkFromText(text);
  Indexer indexer;
  indexer.Take(chunk, chunk->Size(), true);
  indexer.Finish();
  indexer.Commit(*this);
}

void TStringList::LoadFromFile(const std::string& fileName, TFileEnd* end, const TReadProgress& progress) {
  Indexer indexer;
  ReadWholeFile(fileName, &indexer, end, progress);
  indexer.Finish();
  indexer.Commit(*this);
}

size_t TStringList::IndexBytes() const {
  size_t m = blocks_.size() * sizeof(Slot);
  for (size_t b = 0; b < blocks_.size(); ++b) m += BlockAt(b).MemoryUsed();
  return m;
}

void TStringList::CheckInvariants() const {
  long long sum = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& blk = BlockAt(b);
    if (blk.Size() == 0) throw std::logic_error("empty block");
    if (blk.Size() != blocks_[b].size) throw std::logic_error("stale block size");
    if (blk.Packed() && !blk.lines.empty()) throw std::logic_error("packed block with owned lines");
    if (blk.Tree()) {
      if (blk.Packed() || !blk.lines.empty()) throw std::logic_error("tree block with other lines");
      blk.tree.CheckInvariants();
    }
    if (blk.Packed()) {
      if (blk.index.size() != blk.IndexWords(blk.count)) throw std::logic_error("packed index of the wrong size");
      // Every group of a block without offsets is short enough to read.
      const int group = 1 << blk.shift;
      for (int k = 0; k < blk.count && !blk.width; k += group) {
        const int last = std::min(k + group, blk.count) - 1;
        if (blk.TerminalOf(last, blk.StartOf(last)) - blk.GroupStart(k) >= kScanBytes)
          throw std::logic_error("group too long to read");
      }
    }
    sum += blk.Size();
  }
  if (sum != count_ || blocks_.Lines() != count_) throw std::logic_error("line count mismatch");
  blocks_.Check();
}

}  // namespace dbcs
