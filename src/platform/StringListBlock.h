// The line store's block: the lines it holds packed in a text, owned as
// strings, or as one tree (see StringList.h), and the walks over lines that
// the store's parts share. Only for the line store's own files.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/LargeBuffer.h"
#include "platform/LineBreaks.h"
#include "platform/StringList.h"

namespace dbcs {

using namespace linebreaks;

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
    if (Packed()) return PackedPart(k, n);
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



}  // namespace dbcs
