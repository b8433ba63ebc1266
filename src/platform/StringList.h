// The line store: an indexed sequence of byte-string lines built for documents of
// gigabytes and millions of lines.
//
// Lines live in blocks of up to kMaxLines lines. A block is either *packed* (its
// lines lie back to back in one immutable ByteChunk, as a file or text was split,
// and cost two or four bytes of index each, a quarter byte when they are very
// short), *owned* (one std::string per line) or a *tree*: one line of
// TreeLineBytes (SizeTuning.h) or more, held as a TRope, however it was made
// (loaded, pasted, joined, split), so that changing it costs the bytes
// changed and O(log n), never the line.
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
#include "platform/Rope.h"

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
// Whether a line of n bytes is held as a tree.
bool TreeLine(size_t n);

// One line's bytes as a list holds them: contiguous, or a tree of pieces.
// Valid until the list next changes.
class TLineView {
 public:
  TLineView() = default;
  explicit TLineView(std::string_view bytes) : flat_(bytes) {}
  explicit TLineView(const TRope* tree) : tree_(tree) {}

  size_t Size() const { return tree_ ? tree_->Size() : flat_.size(); }
  // The tree, or null for a line held as one string.
  const TRope* Tree() const { return tree_; }
  // The bytes of a line held as one string.
  std::string_view Flat() const { return flat_; }
  // Calls f(std::string_view) with the pieces of bytes [from, from + n),
  // clamped to the line, until f returns false.
  template <class F>
  void ForEachPiece(size_t from, size_t n, F f) const {
    if (tree_) return tree_->ForEachPiece(from, n, f);
    if (from < flat_.size() && n > 0) f(flat_.substr(from, n));
  }
  // Bytes [from, from + n), clamped; Write puts them at out and returns the end.
  std::string Copy(size_t from, size_t n) const;
  char* Write(char* out, size_t from, size_t n) const;
  // The first n bytes (or the whole line when shorter) in one piece: the
  // line's own bytes, or a copy in scratch.
  std::string_view Head(size_t n, std::string& scratch) const;

 private:
  std::string_view flat_;
  const TRope* tree_ = nullptr;
};

// A line put together from parts of lines and new text, before it joins a
// list: a string while it is short, a tree once it is long, whose parts taken
// from trees are shared, not copied.
class TNewLine {
 public:
  void Add(std::string_view text);
  void Add(const TLineView& line, size_t from, size_t n);
  size_t Size() const { return tree_ ? rope_.Size() : flat_.size(); }

 private:
  friend class TStringList;
  std::string flat_;
  TRope rope_;
  bool tree_ = false;
};

class TStringList {
 public:
  TStringList();
  ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int Count() const { return count_; }
  // Line i, 0 <= i < Count(); the view stays valid until the list next changes.
  // Outside that range: EStringListError. A line held as a tree is copied out
  // once, on the first call, into memory kept until the line changes: for
  // tests and short lines; the editor reads long lines through View.
  std::string_view Get(int i) const;
  // Line i as it is held, and its length; EStringListError outside the list.
  TLineView View(int i) const;
  size_t Length(int i) const { return View(i).Size(); }
  void Put(int i, std::string s);
  void Put(int i, TNewLine&& line);
  // Replaces bytes [pos, pos + n) of line i by text. A tree line changes as
  // a tree does: the cost is the text and O(log n), whatever the line's size.
  void ReplaceInLine(int i, size_t pos, size_t n, std::string_view text);
  // 0 <= i <= Count(): s becomes line i.
  void Insert(int i, std::string s);
  void Insert(int i, TNewLine&& line);
  void Add(std::string s) { Insert(count_, std::move(s)); }
  void Add(TNewLine&& line) { Insert(count_, std::move(line)); }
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
  // starts at a line's start. Valid until the list next changes. A long
  // line held as a tree is never copied into a run: it comes as a run of its
  // own, marked Tree, with Text empty; read it through View(First).
  struct TTextRun {
    int First = 0;
    int Lines = 0;
    std::string_view Text;
    bool Tree = false;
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
  // that lie in a text, and trees, share their bytes instead of copying them,
  // so the cost is in blocks and their index, not in bytes. On failure out is
  // as it was.
  void CopyLinesTo(TStringList& out, int from, int n) const;

  // Makes the summaries of long lines again under the code page in force,
  // after it changed: a long line's columns are then found from its nearest
  // summary again. Best effort: without memory a line stays as it is, its
  // columns read from its start.
  void Resummarize() noexcept;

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
  // Line i becomes the tree t, in a block of its own.
  void PutTree(int i, TRope&& t);
  // A new block holding the tree t, before block b.
  void InsertTree(size_t b, TRope&& t);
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
