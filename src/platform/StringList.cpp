// The line store's list operations: finding, changing, moving and copying
// lines and blocks.
#include "platform/StringList.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/MemoryBudget.h"
#include "platform/SizeTuning.h"
#include "platform/StringListBlock.h"

namespace dbcs {

namespace {

constexpr TLineLimits kDefaultLimits{INT32_MAX - 2, INT32_MAX - 2};
// Shared by every list: starts at the defaults and changes only through SetLineLimitsForTesting.
TLineLimits g_limits = kDefaultLimits;

}  // namespace

TLineLimits LineLimits() { return g_limits; }

void SetLineLimitsForTesting(TLineLimits limits) {
  // A limit of zero or below restores its default instead of forbidding every line, so passing {0,
  // 0} undoes a test's limits.
  g_limits.MaxLineBytes = limits.MaxLineBytes > 0 ? limits.MaxLineBytes : kDefaultLimits.MaxLineBytes;
  g_limits.MaxLines = limits.MaxLines > 0 ? limits.MaxLines : kDefaultLimits.MaxLines;
}

// A line of exactly MaxLineBytes passes. Every caller checks before changing anything, so a
// refusal leaves the list as it was.
void RequireLineLength(long long bytes) {
  if (bytes > g_limits.MaxLineBytes) throw EOutOfMemory("2 GiB を超える行は開けません");
}

void RequireLineCount(long long lines) {
  if (lines > g_limits.MaxLines) throw EOutOfMemory("行が多すぎます");
}


TStringList::TStringList() = default;
TStringList::~TStringList() = default;

// Stores block b's line count in its slot in blocks_. CheckInvariants reports a stale size if a
// change to a block's lines is not followed by this call.
void TStringList::Resized(size_t b) { blocks_.SetSize(b, BlockAt(b).Size()); }

// No range check here: callers test i against count_ first.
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

// A block may be unpacked and changed in place, or merged, when it is already unpacked, or when it
// is packed but small (fewer than kSmallLines lines and at most PackedBlockBytes). A tree block
// never qualifies; it holds one line as a rope.
bool TStringList::CheapToMerge(size_t b) const {
  const Block& blk = BlockAt(b);
  if (blk.Tree()) return false;
  return !blk.Packed() || (blk.Size() < kSmallLines && blk.Bytes() <= SizeTuning().PackedBlockBytes);
}

// Turns line i into a std::string the caller may change, and returns where it now lies. A tree
// line becomes a one-string block, a cheap block is unpacked whole, and a large packed block is
// split around the line so that only that line is copied. With keepText false the string is left
// empty, for a line about to be replaced or deleted.
TStringList::Where TStringList::Editable(int i, bool keepText) {
  Where w = Locate(i);
  if (BlockAt(w.block).Tree()) {
    // The tree's line becomes a string.
    Block& blk = BlockAt(w.block);
    // The string is built before Drop, so a failed allocation leaves the tree as it was.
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
  // Block b now starts at line i and holds only that line, so the line's index is 0.
  size_t b = SplitAt(i);
  Block& blk = BlockAt(b);
  std::vector<std::string> one(1);
  if (keepText) one[0] = blk.Get(0);
  blk.Drop();
  blk.lines = std::move(one);
  return {b, 0};
}

// The length is checked before anything changes. A size that TreeLine accepts stores the line as a
// rope in a block of its own. Otherwise the string replaces the editable line, and Tidy may then
// merge or split its block.
void TStringList::Put(int i, std::string s) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  RequireLineLength(static_cast<long long>(s.size()));
  if (TreeLine(s.size())) return PutTree(i, TRope::Copy(s));
  Where w = Editable(i);
  BlockAt(w.block).lines[static_cast<size_t>(w.index)] = std::move(s);
  Tidy(w.block);
}

// A TNewLine holds either a flat string or a rope. A rope too short for a tree is flattened. A
// flat string goes to the string Put, which still makes it a tree if it is long.
void TStringList::Put(int i, TNewLine&& line) {
  if (i < 0 || i >= count_) throw EStringListError(i);
  RequireLineLength(static_cast<long long>(line.Size()));
  if (!line.tree_) return Put(i, std::move(line.flat_));
  if (!TreeLine(line.Size())) return Put(i, line.rope_.Text());
  PutTree(i, std::move(line.rope_));
}

// Splitting before and after line i gives the line a block of its own. The splits may throw, but
// they only move block boundaries, so no text has changed by then.
void TStringList::PutTree(int i, TRope&& t) {
  SplitAt(i + 1);
  const size_t b = SplitAt(i);
  // Nothing below can fail: the block holds line i alone.
  Block& blk = BlockAt(b);
  // Swapping with an empty vector also releases the old strings' capacity.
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
  // Written as n > size - pos so that pos + n cannot overflow. For example, with a 10-byte line,
  // pos 8 and n 3, 3 > 2 throws.
  if (pos > line.Size() || n > line.Size() - pos) throw std::out_of_range("TStringList::ReplaceInLine");
  const size_t grown = line.Size() - n + text.size();
  RequireLineLength(static_cast<long long>(grown));
  // For example, replacing 2 bytes of a 10-byte line with 5 gives grown = 13. When either the old
  // or the new line is a tree, the kept head, the text and the kept tail are joined, and Put
  // chooses tree or flat from the new size.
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

// Range and limits are checked here only on the rope path; the others reach the string Insert,
// which checks them. SplitAt(i) places the new block before line i's block, or last when i ==
// count_.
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
  // The slot starts at size 0; Resized sets the real count.
  blocks_.Insert(b, Slot{0, std::move(nb)});
  ++count_;
  Resized(b);
  Tidy(b);
}

// The line is appended to a cheap last block, or inserted into the cheap block holding line i.
// Otherwise it gets a new one-line block at a boundary. For example, i == count_ after a large
// packed last block makes SplitAt return blocks_.size(), so the new block goes last.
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

// Editable does not copy the doomed line. A block left with no lines, such as a former tree line,
// is erased by Tidy through Regroup.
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

// Called only after a change is complete. Regrouping moves lines between blocks but never alters
// them, so its failure is swallowed.
void TStringList::Tidy(size_t b) noexcept {
  try {
    Regroup(b);
  } catch (const std::bad_alloc&) {
    // Left as it is: a block larger or smaller than usual holds the same lines.
  }
}

// An empty block is erased, and an unpacked block over kSplitLines is halved. A small, cheap block
// merges with the smaller neighbour that is cheap and keeps the total within kMaxLines. For
// example, with 3 lines between neighbours of 40 and 10, it merges with the next one.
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
  // A tie goes to the previous block.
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

// The higher index is tidied first. Any erase, split or merge at seam leaves block seam - 1 at the
// same index, so the second call still names it.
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

// Returns the index of the block that starts at line i. It splits only when i lies inside a block,
// and returns blocks_.size() for i >= count_.
size_t TStringList::SplitAt(int i) {
  if (i >= count_) return blocks_.size();
  Where w = Locate(i);
  if (w.index == 0) return w.block;
  SplitBlock(w.block, w.index);
  return w.block + 1;
}

// Moves source lines [from, from + n) in place of lines [at, at + removed). The moved blocks go in
// at de, then the replaced blocks at [db, de) are taken out, which slides the moved blocks down to
// db. The replaced lines are freed when gone is destroyed, after everything else. The seams are
// tidied from the highest down. Block indices of both lists are taken up front, so both lists must
// be distinct.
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
  // Reserving in both vectors and in blocks_ puts every allocation ahead of the first move.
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

// Appends one copied block for each run that ForEachRun reports. Memory is checked each time more
// than 64 MiB of copies have built up since the last check, asking only for that increment. If
// anything throws before the Insert, copies is destroyed and out is unchanged.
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


// From a packed block, returns up to maxLines lines as one view of its chunk: from line i's start
// to where ContentEnd places the end of the last line. maxLines below 1 counts as 1. For example,
// with index 95 in a 100-line block and maxLines 10, n = 5. A tree line comes back as an empty
// view flagged true.
TStringList::TTextRun TStringList::TextRunFrom(int i, int maxLines) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  const Where w = Locate(i);
  const Block& blk = BlockAt(w.block);
  if (blk.Tree()) return {i, 1, {}, true};
  if (!blk.Packed()) return {i, 1, blk.Get(w.index)};
  const int n = static_cast<int>(std::min<long long>(std::max(maxLines, 1), blk.Size() - w.index));
  const uint64_t s = blk.StartOf(w.index);
  const int last = w.index + n - 1;
  const uint64_t lastStart = n == 1 ? s : blk.StartOf(last);
  const char* d = blk.chunk->Data();
  const uint64_t e = ContentEnd(d, lastStart, blk.TerminalOf(last, lastStart), blk.chunk->Size());
  return {i, n, std::string_view(d + s, e - s)};
}

// The run ends at line i and stays inside its block. For example, with index 2 and maxLines 10, n
// = 3, and the run starts at the block's first line. An unpacked or tree block yields line i
// alone.
TStringList::TTextRun TStringList::TextRunTo(int i, int maxLines) const {
  if (i < 0 || i >= count_) throw EStringListError(i);
  const Where w = Locate(i);
  const Block& blk = BlockAt(w.block);
  if (!blk.Packed()) return TextRunFrom(i, 1);
  const int n = std::min(std::max(maxLines, 1), w.index + 1);
  return TextRunFrom(i - n + 1, n);
}


// Only tree blocks carry summaries. Each block is redone on its own, so one failure does not stop
// the rest.
void TStringList::Resummarize() noexcept {
  for (size_t b = 0; b < blocks_.size(); ++b) {
    Block& blk = BlockAt(b);
    if (!blk.Tree() || blk.tree.Summarized()) continue;
    try {
      blk.tree = blk.tree.Resummarized();
    } catch (...) {
      // Left as it is: its columns are read from its start.
    }
  }
}

// Counts the slots and each block's MemoryUsed.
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
  // count_ must equal both the sum of block sizes and the total kept in blocks_.
  if (sum != count_ || blocks_.Lines() != count_) throw std::logic_error("line count mismatch");
  blocks_.Check();
}

}  // namespace dbcs
