// The line store: an indexed sequence of byte-string lines built for documents of
// gigabytes and millions of lines.
//
// Lines live in blocks of up to kMaxLines lines. A block is either *packed* (its
// lines lie back to back in one immutable ByteChunk, as a file or text was split,
// and cost two or four bytes of index each, a quarter byte when they are very
// short) or *owned* (one std::string per line).
// Changing a line of a large packed block cuts the line out into an owned block
// of its own instead of copying the whole block, and small blocks merge with
// neighbours that are cheap to copy, so the block count stays below about
// 2 * Count() / kSmallLines. The blocks sit in groups (TBlockSequence): finding
// line i reads one line total per group, then one group's blocks, then the
// line's entry in its block's index (for very short lines, up to 512 bytes of
// text instead); a change of one line also moves the lines of the
// small blocks it touches and the block slots of one group. A 1 GiB document
// of 17 million lines has about a thousand groups. Nothing costs time in the
// document's bytes except reading or writing text.
//
// Failure: every change either completes or throws with the lines as they were
// (std::bad_alloc, or EOutOfMemory for a limit). Blocks may be split or
// unpacked on the way, which changes no line; merging and splitting for size
// are skipped when memory is short.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BlockSequence.h"
#include "platform/FileReader.h"

namespace dbcs {

class ByteChunk;

// The longest line and the most lines a list may hold: positions are 32-bit,
// so a column or row past these could not be told. Tests lower them.
struct TLineLimits {
  long long MaxLineBytes;
  long long MaxLines;
};
TLineLimits LineLimits();
// Replaces the limits; a field of 0 restores its default.
void SetLineLimitsForTesting(TLineLimits limits);
// Throw EOutOfMemory, with the message loading gives, when a line of `bytes`
// or a list of `lines` would pass the limits.
void RequireLineLength(long long bytes);
void RequireLineCount(long long lines);
// Capacity for a line of n bytes about to be built: a long one gets room to
// grow, so the keys that follow change it where it lies (the room is address
// space until used).
size_t WithRoom(size_t n);

class TStringList {
 public:
  TStringList();
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int Count() const { return count_; }
  // Line i, 0 <= i < Count(); the view stays valid until the list next changes.
  // Outside that range: EStringListError.
  std::string_view Get(int i) const;
  void Put(int i, std::string s);
  // Line i becomes bytes [pos, pos + n) of src's line `from`, which is to
  // leave src (be replaced or deleted) before either line changes: a part of
  // InPlaceLineBytes (SizeTuning.h) or more of a line that lies in a text shares that text
  // instead of being copied (Enter in a long line copies nothing).
  void PutPart(int i, const TStringList& src, int from, size_t pos, size_t n);
  // Replaces bytes [pos, pos + n) of line i by text. A line of InPlaceLineBytes
  // or more is changed where it lies: its first change moves its pages out of
  // the text it was loaded with (none are copied), later ones move only the
  // bytes after the change, so no keystroke copies a whole long line.
  void ReplaceInLine(int i, size_t pos, size_t n, std::string_view text);
  // Readies line i, if it is changed in place, to become `bytes` long: true
  // when it is, and a ReplaceInLine of it to at most that length, with text
  // from elsewhere, then cannot fail. Changes no line.
  bool ReserveInLine(int i, size_t bytes);
  // 0 <= i <= Count(): s becomes line i.
  void Insert(int i, std::string s);
  void Add(std::string s) { Insert(count_, std::move(s)); }
  void Delete(int i);
  void Clear();
  void Swap(TStringList& other) noexcept;

  // Replaces all lines by the lines of text: split at CR, LF or CR LF; a final
  // break adds no empty line; the text ends at its first zero byte.
  void SetText(std::string_view text);
  // Every line followed by CR LF.
  std::string Text() const;
  // Appends lines [from, from + n), each followed by CR LF, to out.
  void AppendText(std::string& out, int from, int n) const;
  // Length of that text, and writing it to out (which must have room);
  // returns the end of what was written. Another line end may be asked for.
  size_t TextLength(int from, int n, std::string_view lineEnd = "\r\n") const;
  char* WriteText(char* out, int from, int n, std::string_view lineEnd = "\r\n") const;
  // Lines lying back to back in one buffer, for scanning the text in large
  // pieces instead of a line at a time: lines [First, First + Lines) with the
  // breaks between them as they were split (CR, LF or CR LF, each a break);
  // the last line's break is not in Text, so Text ends at a line's end and
  // starts at a line's start. Valid until the list next changes.
  struct TTextRun {
    int First = 0;
    int Lines = 0;
    std::string_view Text;
  };
  // The run from line i on, of at most maxLines (>= 1) lines: the lines that
  // follow i in its block when the block holds its lines packed, else line i
  // alone. Covering lines [a, b) takes one call per block, each costing no
  // more than finding a line. 0 <= i < Count(), else EStringListError.
  TTextRun TextRunFrom(int i, int maxLines) const;
  // The same, ending with line i: the run of lines [First, i + 1) of line i's
  // block, at most maxLines of them, for reading the text backwards.
  TTextRun TextRunTo(int i, int maxLines) const;
  // Replaces all lines by the file's lines (split as SetText). On any error the
  // lines stay as they were; see ReadWholeFile for the errors, and for end
  // and progress.
  void LoadFromFile(const std::string& fileName, TFileEnd* end = nullptr, const TReadProgress& progress = {});

  // Moves lines [from, from + n) of src to index `at` of this list (0 <= at <=
  // Count()), removing them from src. Whole blocks move; only the blocks at the
  // two cut points are split.
  void MoveFrom(int at, TStringList& src, int from, int n) { Splice(at, 0, src, from, n); }
  // Replaces lines [at, at + removed) of this list by lines [from, from + n) of
  // src, which leave src. One change: on failure neither list has changed.
  void Splice(int at, int removed, TStringList& src, int from, int n);

  // Appends a copy of lines [from, from + n) to out (another list). Lines
  // that lie in a text share it instead of being copied, so the cost is in
  // blocks and their index, not in bytes; the text they share then stays
  // where it is (ByteChunk::MarkShared). On failure out is as it was.
  void CopyLinesTo(TStringList& out, int from, int n) const;

  // For tests and benchmarks: the number of blocks, and a self-check that throws
  // std::logic_error when an internal invariant is broken.
  size_t BlockCount() const { return blocks_.size(); }
  void CheckInvariants() const;
  // Bytes the list holds besides the text it was split from: blocks, their
  // index and owned lines.
  size_t IndexBytes() const;

  static constexpr int kMaxLines = 1024;      // lines per block after a merge
  static constexpr int kSmallLines = 128;     // blocks below this merge with a neighbour
  static constexpr int kSplitLines = 2048;    // an owned block above this splits

 private:
  struct Block;
  // A block with its line count kept beside it, so finding a line reads counts
  // instead of every block.
  struct Slot {
    int size = 0;
    std::unique_ptr<Block> block;
  };
  struct Where {
    size_t block;
    int index;
  };

  class Indexer;  // splits text into packed blocks as it arrives
  template <class F>
  void ForEachLine(int from, int n, F f) const;
  // Calls f(block, first, count) for the part of lines [from, from + n) in
  // each block in turn.
  template <class F>
  void ForEachRun(int from, int n, F f) const;
  // Lines [k, k + n) of a packed block with their breaks, as they lie in its
  // text, when the lines are short on average (a byte at a time is then
  // quicker than a line at a time); empty otherwise. `lastBreak` tells whether
  // the text holds the break after the last line.
  static std::string_view ShortLinesText(const Block& blk, int k, int n, bool& lastBreak);
  Where Locate(int i) const;  // 0 <= i < count_
  Block& BlockAt(size_t b) const { return *blocks_[b].block; }
  // Readies line i to be replaced or removed: an owned block holds it. A line
  // cut out of a large packed block comes with its old text dropped.
  Where Editable(int i, bool keepText = false);
  // Gives line i (at w) a chunk of its own to change in place, with `room`
  // bytes to grow, when it is long and lies in a text; false when it cannot
  // have one. Changes no line.
  bool MakeSole(Where& w, int i, size_t room);
  // Moves lines [k, end) of block b into a new block after it.
  void SplitBlock(size_t b, int k);
  void Resized(size_t b);     // block b's line count changed
  bool CheapToMerge(size_t b) const;
  size_t SplitAt(int i);      // makes line i begin a block; returns that block index
  void Tidy(size_t b) noexcept;  // removes, splits or merges block b as memory allows
  void Regroup(size_t b);
  void TidyAround(size_t b);  // Tidy of the blocks next to a seam at b

  TBlockSequence<Slot> blocks_;
  int count_ = 0;
};

}  // namespace dbcs
