// Finding a query's bytes in the document's lines.
//
// The document is read as the engine reads it: from each line's start, a lead
// byte and the byte after it are one character. A match never starts or ends
// inside a character, so a query of `\` does not match the trail byte of a
// double-byte character whose trail is 0x5C. A query holding line breaks (CR
// LF, LF or CR, each one break) matches across lines whatever breaks the
// document has: its first piece ends a line, the pieces between breaks are
// whole lines, and the last piece starts a line. With IgnoreCase, an ASCII
// letter of the query that is a character of its own matches either case;
// trail bytes always match exactly.
//
// The search runs in steps of bounded work, so a window can run it between
// events over a document of any size: each step reads about the bytes it is
// given, whatever the lines hold (long lines, runs of lead bytes). The text is
// read a packed block at a time (TStringList::TextRunFrom/To), and a line held
// as a tree a piece at a time, never copied whole: a match that crosses a seam
// between pieces is looked for in a buffer of under twice the query's length
// taken across it, and the character state at a piece's start comes from the
// tree's summaries. Candidates are found with memmem, or a vector filter when
// case is ignored, and only those are checked for character boundaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iEditor.h"
#include "platform/StringList.h"

namespace dbcs {

// A match: From is its first byte, To the position just after its last byte.
struct TFoundText {
  TTextPos From, To;
  friend bool operator==(const TFoundText&, const TFoundText&) = default;
};

class TTextSearch {
 public:
  enum TDirection { sdForward, sdBackward };

  // A search of Lines for Query (bytes in the code page in force, which the
  // search keeps even if another is set later). Forward: the first match
  // starting at or after From, else, past the document's end, the first one
  // from its start. Backward: the last match starting before From, else, past
  // the start, the last one from the end. An empty query finds nothing. Lines
  // must outlive the search and must not change while it runs: a caller that
  // changes them drops the search.
  TTextSearch(const TStringList& Lines, std::string_view Query, bool IgnoreCase, TTextPos From,
              TDirection Direction);
  ~TTextSearch();
  TTextSearch(const TTextSearch&) = delete;
  TTextSearch& operator=(const TTextSearch&) = delete;

  // Searches on, reading about Budget bytes (at least one); true once done.
  bool Step(size_t Budget);
  bool Done() const { return FDone; }
  // Once done: the match, if any, and whether it lies past the document's end
  // (forward) or start (backward) from where the search began.
  const std::optional<TFoundText>& Found() const { return FFound; }
  bool Wrapped() const { return FWrapped; }
  // Steps until done; for small documents and tests.
  const std::optional<TFoundText>& Run();

 private:
  // One piece of a query between line breaks, with what matching needs.
  struct TPiece {
    std::string Want;         // bytes, ASCII letters lowered where folded
    std::string FoldMask;     // 0x20 where a letter may match either case, else 0
    bool Folds = false;       // any letter folds
    bool EndsInside = false;  // its last byte is a lead byte without its trail
    // Whether it matches the Want.size() bytes at p.
    bool MatchesAt(const unsigned char* p) const;
    // The first offset in [0, n - Want.size()] where it matches, or npos.
    size_t FindIn(const unsigned char* h, size_t n) const;
  };

  // A part of the search: match starts in [From, To), To unbounded when
  // absent, scanned towards the end (the first match wins) or the start (the
  // last match wins).
  struct TPass {
    TTextPos From;
    std::optional<TTextPos> To;
  };
  void StartPass(const TPass& Pass);
  void FinishPass(std::optional<TFoundText> Match);
  bool OpenRun();                  // the next run of the pass; false when none is left
  size_t ScanPart(size_t Budget);  // scans the open run on; returns the work done
  // The next candidate start in [from, to) of the run, or npos.
  size_t NextCandidate(size_t from, size_t to);
  size_t NextTreeCandidate(size_t from, size_t to);
  // Whether a line of the run ends at offset `at`.
  bool LineEndsAt(size_t at) const;
  // Whether the candidate starting at offset p of the run is a match; adds
  // the work of the lines after the first it compares to Work.
  bool Accept(size_t p, size_t& Work);
  // Whether byte p of the run is a trail byte; p at or after the last
  // position asked about. Reads back no further than FBound.
  bool IsTrailAt(size_t p);
  // Moves FBound to p, or to p + 1 when p is a trail byte.
  void MoveBoundTo(size_t p);
  // The match starting at offset p of the run.
  TFoundText MatchAt(size_t p) const;
  // Tree line: makes the piece holding byte `at` (< FRunSize, at or after the
  // current piece) the current one and FBound at least its first boundary.
  void EnterPiece(size_t at);
  // Tree line: whether the current piece ends inside a character.
  bool PieceEndsInside() const;
  // Tree line: whether its summaries tell character boundaries in the
  // search's code page.
  bool TreeSummarized() const;

  const TStringList& FLines;
  std::array<bool, 256> FLead{};
  int FPage = 0;  // the code page FLead is of
  std::vector<TPiece> FPieces;
  TDirection FDirection;
  TTextPos FFrom;
  int FPass = 0;  // 1 or 2 while running
  TPass FCurrent;
  bool FDone = false;
  bool FWrapped = false;
  std::optional<TFoundText> FFound;

  // The run being scanned and the scan's place in it.
  bool FRunOpen = false;
  int FNextRow = 0;             // forward: the next run's first row; backward: its last row
  TStringList::TTextRun FRun;   // Text is empty for a tree line
  const TRope* FTree = nullptr; // the run's line when it is held as a tree
  size_t FRunSize = 0;          // bytes of the run
  // Tree line: the piece being read, if any (Inside: its first byte is a
  // trail byte in the search's code page).
  bool FPieceSet = false;
  TRope::TPieceAt FPiece;
  // Tree line: bytes [FCarryAt, FCarryAt + size) across a seam, for the
  // matches that cross it.
  std::string FCarry;
  size_t FCarryAt = 0;
  size_t FAt = 0;               // next candidate start to look at
  size_t FMinStart = 0;         // candidates before this are not the pass's
  size_t FEnd = 0;              // candidate starts lie before this
  // A character boundary at or before FAt; when it is one past a position
  // asked about, that position is a trail byte.
  size_t FBound = 0;
  std::optional<size_t> FBest;  // backward: the last match start in the run
};

}  // namespace dbcs
