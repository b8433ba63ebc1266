// Display cells and character boundaries at checkpoints along the long lines
// the caret visits, so that a question about a line's middle or end reads at
// most one span of bytes instead of the line from its start.
//
// A checkpoint is a character boundary of the line and the display cells
// (one per byte, TabWidth per TAB that is not a trail byte) before it. They
// are found by reading the line once, as far as a question needs, and are
// forgotten from an edit's start on. Short lines get none: reading them
// whole is as cheap.
//
// Nothing here throws: when memory for a checkpoint cannot be had, the answer
// is an earlier checkpoint (at worst the line's start), which costs time only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/SizeTuning.h"

namespace dbcs {

class TCellIndex {
 public:
  // Bytes between checkpoints (the sizes in force, SizeTuning.h).
  static size_t Span() noexcept { return SizeTuning().CellSpanBytes; }

  struct TPoint {
    size_t Offset = 0;    // a character boundary: the bytes before it
    long long Cells = 0;  // display cells of those bytes
  };

  // The last checkpoint of line Row (whose bytes are S) at or before byte
  // offset At.
  TPoint AtOrBefore(int Row, std::string_view S, size_t At) noexcept;
  // The last checkpoint of line Row before which fewer than Cells cells lie.
  TPoint BelowCells(int Row, std::string_view S, long long Cells) noexcept;

  // Whether byte I (1-based) of line Row is the trail byte of a double-byte
  // character, as ByteType tells, reading back no further than a checkpoint.
  bool IsTrail(int Row, std::string_view S, long long I) noexcept;

  // An edit from byte offset At of line Row on: that line's later
  // checkpoints go, and with RowsMoved every later line's.
  void ForgetFrom(int Row, size_t At, bool RowsMoved) noexcept;

  // An edit within one line, bytes [At, At + Removed) replaced: the bytes
  // after it keep their character boundaries from where they agree again (at
  // the edit's end, or past the first byte after it that is no lead byte),
  // and the checkpoints from there on move by the change in bytes and cells
  // instead of being read again; a long insertion gets checkpoints of its own.
  // BeforeEdit looks at the line as it is; AfterEdit at the line as it became,
  // Inserted bytes having taken the place of the removed ones.
  struct TEdit {
    int Row = -1;
    size_t At = 0, Removed = 0;
    long long RemovedCells = 0;
    bool EndsInside = false;  // the removed bytes end inside a character
    bool Keep = false;        // the later checkpoints can move
  };
  TEdit BeforeEdit(int Row, std::string_view S, size_t At, size_t Removed) noexcept;
  void AfterEdit(const TEdit& Edit, std::string_view S, size_t Inserted) noexcept;

  // A line's bytes from a cut on moving to another line, as Enter or a join
  // moves them. BeforeCut looks at the line (Row, bytes S) as it is: the cells
  // before the cut, when they are known without reading more than two spans
  // and the cut is a character boundary (else Row is -1). Carry, after the
  // change, forgets as ForgetFrom(From, At, true) does, then gives line NewRow
  // the old checkpoints past the cut, the bytes now starting at its offset
  // NewAt after NewCells cells.
  struct TCut {
    int Row = -1;
    size_t At = 0;
    long long Cells = 0;  // before At
  };
  TCut BeforeCut(int Row, std::string_view S, size_t Cut) noexcept;
  void Carry(const TCut& Cut, int From, size_t At, int NewRow, size_t NewAt, long long NewCells) noexcept;
  void Forget() noexcept { lines_.clear(); }

 private:
  struct TLine {
    int Row = -1;
    std::vector<TPoint> Points;  // ascending; Points[0] is the line's start
    unsigned long long Used = 0;
  };
  static constexpr size_t kLines = 64;  // lines kept, the least recently used goes

  TLine* Find(int Row, std::string_view S) noexcept;
  TLine* Add(TLine&& Fresh) noexcept;  // in place of the least recently used
  TLine* Kept(int Row) noexcept;  // the line's entry, if it has one
  // The first checkpoint of L past byte offset At (its predecessor is the
  // last at or before it: Points[0] is at 0).
  static std::vector<TPoint>::iterator After(TLine& L, size_t At) noexcept;
  // Adds checkpoints until one lies past Offset or Cells, or the line ends.
  static void Extend(TLine& L, std::string_view S, size_t Offset, long long Cells) noexcept;

  std::vector<TLine> lines_;
  unsigned long long clock_ = 0;
};

}  // namespace dbcs
