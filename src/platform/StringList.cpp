#include "platform/StringList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/FileReader.h"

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

}  // namespace

struct TStringList::Block {
  std::shared_ptr<const ByteChunk> chunk;  // packed when set
  uint64_t base = 0;                       // packed: chunk offset of line 0
  std::vector<uint32_t> ends;              // packed: end of line k's text, from base
  std::vector<std::string> lines;          // owned

  bool Packed() const { return chunk != nullptr; }
  int Size() const {
    return static_cast<int>(Packed() ? ends.size() : lines.size());
  }
  const char* Bytes() const { return chunk->Data() + base; }
  // Packed: offset of line k's first byte, just past the previous line's break.
  uint32_t StartOf(int k) const {
    if (k == 0) return 0;
    uint32_t e = ends[static_cast<size_t>(k - 1)];
    const char* d = Bytes();
    if (d[e] == '\r' && base + e + 1 < chunk->Size() && d[e + 1] == '\n') return e + 2;
    return e + 1;
  }
  std::string_view Get(int k) const {
    if (!Packed()) return lines[static_cast<size_t>(k)];
    uint32_t s = StartOf(k);
    return {Bytes() + s, ends[static_cast<size_t>(k)] - s};
  }
  // Copies the lines out of the chunk; on failure the block is as it was.
  void Unpack() {
    if (!Packed()) return;
    std::vector<std::string> owned;
    owned.reserve(ends.size());
    for (int k = 0; k < Size(); ++k) owned.emplace_back(Get(k));
    lines = std::move(owned);
    std::vector<uint32_t>().swap(ends);
    chunk.reset();
  }
  // A new block with room for lines [k, Size()), still empty.
  std::unique_ptr<Block> NewTail(int k) const {
    auto nb = std::make_unique<Block>();
    const size_t n = static_cast<size_t>(Size() - k);
    if (Packed())
      nb->ends.reserve(n);
    else
      nb->lines.reserve(n);
    return nb;
  }
  // Moves lines [k, Size()) into nb, made by NewTail(k); cannot fail.
  void MoveTail(int k, Block& nb) {
    if (Packed()) {
      uint32_t s = StartOf(k);
      nb.chunk = chunk;
      nb.base = base + s;
      for (size_t j = static_cast<size_t>(k); j < ends.size(); ++j) nb.ends.push_back(ends[j] - s);
      ends.resize(static_cast<size_t>(k));
    } else {
      for (size_t j = static_cast<size_t>(k); j < lines.size(); ++j) nb.lines.push_back(std::move(lines[j]));
      lines.resize(static_cast<size_t>(k));
    }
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
  if (bytes > g_limits.MaxLineBytes) throw EOutOfMemory("メモリが不足しています: 2 GiB を超える行は開けません");
}

void RequireLineCount(long long lines) {
  if (lines > g_limits.MaxLines) throw EOutOfMemory("メモリが不足しています: 行が多すぎます");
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

bool TStringList::CheapToMerge(size_t b) const {
  const Block& blk = BlockAt(b);
  return !blk.Packed() || (blk.Size() < kSmallLines && blk.ends.back() <= kMaxPackedBytes);
}

TStringList::Where TStringList::Editable(int i, bool keepText) {
  Where w = Locate(i);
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
  if (keepText) one[0].assign(blk.Get(0));
  blk.chunk.reset();
  std::vector<uint32_t>().swap(blk.ends);
  blk.lines = std::move(one);
  return {b, 0};
}

void TStringList::Put(int i, std::string s) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  RequireLineLength(static_cast<long long>(s.size()));
  Where w = Editable(i);
  BlockAt(w.block).lines[static_cast<size_t>(w.index)] = std::move(s);
  Tidy(w.block);
}

std::string& TStringList::LineForEdit(int i) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  Where w = Editable(i, true);
  return BlockAt(w.block).lines[static_cast<size_t>(w.index)];
}

void TStringList::Insert(int i, std::string s) {
  if (i < 0 || i > count_) throw EStringListError(i);
  RequireLineCount(static_cast<long long>(count_) + 1);
  RequireLineLength(static_cast<long long>(s.size()));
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

template <class F>
void TStringList::ForEachLine(int from, int n, F f) const {
  if (n <= 0) return;
  if (from < 0 || from + static_cast<long long>(n) > count_) throw EStringListError(from);
  Where w = Locate(from);
  size_t b = w.block;
  int k = w.index, left = n;
  while (left > 0) {
    const Block& blk = BlockAt(b);
    for (; k < blk.Size() && left > 0; ++k, --left) f(blk.Get(k));
    ++b;
    k = 0;
  }
}

size_t TStringList::TextLength(int from, int n) const {
  size_t total = 0;
  ForEachLine(from, n, [&](std::string_view line) { total += line.size() + 2; });
  return total;
}

char* TStringList::WriteText(char* out, int from, int n) const {
  ForEachLine(from, n, [&](std::string_view line) {
    std::memcpy(out, line.data(), line.size());
    out += line.size();
    *out++ = '\r';
    *out++ = '\n';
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

void TStringList::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) {
    Clear();
    return;
  }
  SetFromChunk(ChunkFromText(text));
}

void TStringList::LoadFromFile(const std::string& fileName) {
  SetFromChunk(ReadWholeFile(fileName));
}

void TStringList::SetFromChunk(std::shared_ptr<const ByteChunk> chunk) {
  const char* d = chunk->Data();
  size_t n = chunk->Size();
  if (const void* z = std::memchr(d, 0, n)) n = static_cast<size_t>(static_cast<const char*>(z) - d);

  std::vector<Slot> blocks;
  long long lines = 0;
  size_t indexBytes = 0, checkedUpTo = 0;
  Block* cur = nullptr;
  size_t pos = 0;
  while (pos < n) {
    size_t e = NextBreak(d, pos, n);
    size_t next = e;
    if (e < n) next = (d[e] == '\r' && e + 1 < n && d[e + 1] == '\n') ? e + 2 : e + 1;
    RequireLineLength(static_cast<long long>(e - pos));
    if (!cur || cur->ends.size() == static_cast<size_t>(kMaxLines) ||
        (e - cur->base > kMaxPackedBytes)) {
      if (cur && cur->ends.capacity() - cur->ends.size() > 256) cur->ends.shrink_to_fit();
      if (cur) blocks.back().size = cur->Size();
      blocks.push_back(Slot{0, std::make_unique<Block>()});
      cur = blocks.back().block.get();
      cur->chunk = chunk;
      cur->base = pos;
      cur->ends.reserve(kMaxLines);
      indexBytes += sizeof(Block) + kMaxLines * sizeof(uint32_t) + 64;
      if (indexBytes - checkedUpTo > (size_t{64} << 20)) {
        RequireMemory(indexBytes - checkedUpTo, "行の索引");
        checkedUpTo = indexBytes;
      }
    }
    cur->ends.push_back(static_cast<uint32_t>(e - cur->base));
    RequireLineCount(++lines);
    pos = next;
  }
  if (cur && cur->ends.capacity() - cur->ends.size() > 256) cur->ends.shrink_to_fit();
  if (cur) blocks.back().size = cur->Size();
  TBlockSequence<Slot> seq;
  seq.Insert(0, std::move(blocks));
  blocks_ = std::move(seq);
  count_ = static_cast<int>(lines);
}

void TStringList::CheckInvariants() const {
  long long sum = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const Block& blk = BlockAt(b);
    if (blk.Size() == 0) throw std::logic_error("empty block");
    if (blk.Size() != blocks_[b].size) throw std::logic_error("stale block size");
    if (blk.Packed() && !blk.lines.empty()) throw std::logic_error("packed block with owned lines");
    for (int k = 0; k < blk.Size(); ++k) {
      std::string_view s = blk.Get(k);
      if (s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw std::logic_error("line holds CR, LF or zero");
    }
    sum += blk.Size();
  }
  if (sum != count_ || blocks_.Lines() != count_) throw std::logic_error("line count mismatch");
  blocks_.Check();
}

}  // namespace dbcs
