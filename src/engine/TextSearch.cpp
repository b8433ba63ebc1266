#include "TextSearch.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbcs {
namespace {

constexpr size_t npos = std::string_view::npos;
// Work counted for each part of a run scanned, each candidate checked and each
// further line compared, besides the bytes read: what finding a run or a line
// and starting a compare cost.
constexpr size_t kRunWork = 64;

bool IsBreak(unsigned char c) { return c == '\r' || c == '\n'; }
bool IsAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Index of the first CR or LF in t[i, n), or n.
size_t NextBreak(const unsigned char* t, size_t i, size_t n) {
  const void* cr = std::memchr(t + i, '\r', n - i);
  const size_t lfEnd = cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - t) : n;
  const void* lf = std::memchr(t + i, '\n', lfEnd - i);
  return lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - t) : lfEnd;
}

// The query split at its line breaks (CR LF, LF or CR), as the line store
// splits a text.
std::vector<std::string_view> SplitLines(std::string_view q) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    if (!IsBreak(static_cast<unsigned char>(q[i]))) continue;
    pieces.push_back(q.substr(start, i - start));
    if (q[i] == '\r' && i + 1 < q.size() && q[i + 1] == '\n') ++i;
    start = i + 1;
  }
  pieces.push_back(q.substr(start));
  return pieces;
}

}  // namespace

// ---------------------------------------------------------------- Pieces

bool TTextSearch::TPiece::MatchesAt(const unsigned char* p) const {
  const size_t k = Want.size();
  if (!Folds) return std::memcmp(p, Want.data(), k) == 0;
  for (size_t j = 0; j < k; ++j)
    if ((p[j] | static_cast<unsigned char>(FoldMask[j])) != static_cast<unsigned char>(Want[j])) return false;
  return true;
}

size_t TTextSearch::TPiece::FindIn(const unsigned char* h, size_t n) const {
  const size_t k = Want.size();
  if (k == 0) return 0;
  if (n < k) return npos;
  if (!Folds) {
    const void* hit = k == 1 ? std::memchr(h, Want[0], n) : memmem(h, n, Want.data(), k);
    return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - h) : npos;
  }
  const size_t last = n - k;  // the last start
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen starts at a time: the first and the last byte of the query, each
  // folded where the query folds it, sift the candidates for a full compare.
  const __m128i foldFirst = _mm_set1_epi8(FoldMask[0]), wantFirst = _mm_set1_epi8(Want[0]);
  const __m128i foldLast = _mm_set1_epi8(FoldMask[k - 1]), wantLast = _mm_set1_epi8(Want[k - 1]);
  for (; i + 16 <= last + 1; i += 16) {
    const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i)), foldFirst);
    const __m128i lastBytes =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + k - 1)), foldLast);
    auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, wantFirst), _mm_cmpeq_epi8(lastBytes, wantLast))));
    for (; m; m &= m - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
      if (MatchesAt(h + at)) return at;
    }
  }
#endif
  for (; i <= last; ++i)
    if (MatchesAt(h + i)) return i;
  return npos;
}

// ---------------------------------------------------------------- Search

TTextSearch::TTextSearch(const TStringList& Lines, std::string_view Query, bool IgnoreCase, TTextPos From,
                         TDirection Direction)
    : FLines(Lines), FLead(ActiveCodePage().Lead), FPage(ActiveCodePage().Number), FDirection(Direction) {
  for (std::string_view text : SplitLines(Query)) {
    TPiece piece;
    piece.Want.assign(text);
    piece.FoldMask.assign(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (FLead[b]) {
        if (i + 1 == text.size()) piece.EndsInside = true;
        ++i;  // its trail byte matches exactly
      } else if (IgnoreCase && IsAsciiLetter(b)) {
        piece.Want[i] = static_cast<char>(b | 0x20);
        piece.FoldMask[i] = 0x20;
        piece.Folds = true;
      }
    }
    FPieces.push_back(std::move(piece));
  }
  if (Query.empty() || FLines.Count() == 0) {
    FDone = true;
    return;
  }
  // The place to start from, kept inside the document.
  const int row = std::clamp(From.Row, 0, FLines.Count() - 1);
  const TByteCol end = ColumnAt(FLines.Length(row));
  FFrom = {row, From.Row == row ? std::clamp<TByteCol>(From.Col, 1, end) : (From.Row < row ? 1 : end)};
  FPass = 1;
  StartPass(FDirection == sdForward ? TPass{FFrom, std::nullopt} : TPass{{0, 1}, FFrom});
}

TTextSearch::~TTextSearch() = default;

const std::optional<TFoundText>& TTextSearch::Run() {
  while (!Step(size_t{1} << 24)) {
  }
  return FFound;
}

void TTextSearch::StartPass(const TPass& Pass) {
  FCurrent = Pass;
  FRunOpen = false;
  if (Pass.To && !(Pass.From < *Pass.To)) {
    FinishPass(std::nullopt);  // an empty part of the document
    return;
  }
  FNextRow = FDirection == sdForward ? Pass.From.Row : (Pass.To ? Pass.To->Row : FLines.Count() - 1);
}

void TTextSearch::FinishPass(std::optional<TFoundText> Match) {
  FRunOpen = false;
  if (Match || FPass == 2) {
    FFound = Match;
    FWrapped = Match && FPass == 2;
    FDone = true;
    return;
  }
  FPass = 2;
  StartPass(FDirection == sdForward ? TPass{{0, 1}, FFrom} : TPass{FFrom, std::nullopt});
}

bool TTextSearch::Step(size_t Budget) {
  Budget = std::max<size_t>(Budget, 1);
  size_t work = 0;
  while (!FDone && work < Budget) {
    if (!FRunOpen && !OpenRun()) {
      FinishPass(std::nullopt);
      continue;
    }
    work += ScanPart(Budget - work);
  }
  return FDone;
}

bool TTextSearch::OpenRun() {
  const TTextPos from = FCurrent.From;
  if (FDirection == sdForward) {
    const int lastRow = FCurrent.To ? FCurrent.To->Row : FLines.Count() - 1;
    if (FNextRow > lastRow) return false;
    FRun = FLines.TextRunFrom(FNextRow, lastRow - FNextRow + 1);
    FNextRow += FRun.Lines;
  } else {
    if (FNextRow < from.Row) return false;
    FRun = FLines.TextRunTo(FNextRow, FNextRow - from.Row + 1);
    FNextRow = FRun.First - 1;
  }
  FTree = FRun.Tree ? FLines.View(FRun.First).Tree() : nullptr;
  // A tree line is read through its pieces, never copied whole.
  const size_t size = FRunSize = FTree ? FTree->Size() : FRun.Text.size();
  FPieceSet = false;
  FCarry.clear();
  FCarryAt = 0;
  FAt = 0;
  FBound = 0;
  FBest.reset();
  FMinStart = FRun.First == from.Row ? from.Col.Offset().Value() : 0;
  FEnd = size + 1;
  if (FDirection == sdBackward && FCurrent.To && FRun.First + FRun.Lines - 1 == FCurrent.To->Row) {
    // Matches end before To, on the run's last line.
    const auto* t = reinterpret_cast<const unsigned char*>(FRun.Text.data());
    size_t lastLine = size;
    while (FRun.Lines > 1 && lastLine > 0 && !IsBreak(t[lastLine - 1])) --lastLine;
    if (FRun.Lines == 1) lastLine = 0;
    FEnd = lastLine + FCurrent.To->Col.Offset().Value();
  }
  FRunOpen = true;
  return true;
}

size_t TTextSearch::ScanPart(size_t Budget) {
  if (FAt < FMinStart) {
    // Up to where the pass starts only the character boundaries are followed;
    // a tree line's summaries give them at once.
    const bool jump = FTree && TreeSummarized();
    const size_t to = jump ? FMinStart : std::min(FMinStart, FAt + Budget);
    const size_t work = jump ? kRunWork : to - FAt;
    MoveBoundTo(to);
    FAt = to;
    return work + 1;
  }
  const size_t partEnd = std::min(FEnd, FAt + Budget);
  const size_t k = FPieces[0].Want.size();
  size_t work = partEnd - FAt + kRunWork;
  while (FAt < partEnd) {
    const size_t p = NextCandidate(FAt, partEnd);
    if (p == npos) break;
    FAt = p + 1;
    work += k + kRunWork;
    if (!Accept(p, work)) {
      if (work >= Budget) return work;  // many candidates: the rest in the next part
      continue;
    }
    if (FDirection == sdForward) {
      const TFoundText match = MatchAt(p);
      if (FCurrent.To && !(match.From < *FCurrent.To)) FinishPass(std::nullopt);
      else FinishPass(match);
      return work;
    }
    FBest = p;
  }
  FAt = partEnd;
  if (FAt < FEnd) {
    MoveBoundTo(FAt);
    return work;
  }
  // The run is read.
  if (FBest) FinishPass(MatchAt(*FBest));
  else FRunOpen = false;
  return work;
}

size_t TTextSearch::NextCandidate(size_t from, size_t to) {
  if (FTree) return NextTreeCandidate(from, to);
  const auto* t = reinterpret_cast<const unsigned char*>(FRun.Text.data());
  const size_t size = FRun.Text.size();
  const TPiece& first = FPieces[0];
  const size_t k = first.Want.size();
  if (k > 0) {
    const size_t hayEnd = std::min(size, to + k - 1);
    if (from >= hayEnd) return npos;
    const size_t at = first.FindIn(t + from, hayEnd - from);
    return at == npos ? npos : from + at;
  }
  // A query that starts with a line break: every line's end.
  for (size_t i = from; i < to && i < size;) {
    const size_t b = NextBreak(t, i, std::min(to, size));
    if (b >= std::min(to, size)) break;
    if (t[b] == '\n' && b > 0 && t[b - 1] == '\r') {
      i = b + 1;  // the LF of a CR LF: the line ended at its CR
      continue;
    }
    return b;
  }
  return size >= from && size < to ? size : npos;
}

size_t TTextSearch::NextTreeCandidate(size_t from, size_t to) {
  const TPiece& first = FPieces[0];
  const size_t k = first.Want.size();
  const size_t size = FRunSize;
  if (k == 0) return size >= from && size < to ? size : npos;  // a line's only break is at its end
  if (size < k) return npos;
  to = std::min(to, size - k + 1);
  while (from < to) {
    EnterPiece(from);
    const size_t s = FPiece.Start, e = s + FPiece.Bytes.size();
    // Starts whose match lies inside the piece.
    const size_t within = std::min(to, e >= k ? e - k + 1 : 0);
    if (from < within) {
      const auto* b = reinterpret_cast<const unsigned char*>(FPiece.Bytes.data());
      const size_t at = first.FindIn(b + (from - s), within - from + k - 1);
      if (at != npos) return from + at;
      from = within;
    }
    // Starts whose match crosses the piece's end: the last bytes of the
    // piece (or pieces, when they are short) and the first of those after.
    const size_t seam = std::min(to, e);
    if (from < seam) {
      if (from < FCarryAt || seam + k - 1 > FCarryAt + FCarry.size()) {
        FCarry.clear();
        FCarryAt = from;
        FTree->ForEachPiece(from, std::min(size, e + k - 1) - from, [&](std::string_view piece) {
          FCarry.append(piece);
          return true;
        });
      }
      const auto* c = reinterpret_cast<const unsigned char*>(FCarry.data());
      const size_t at = first.FindIn(c + (from - FCarryAt), seam + k - 1 - from);
      if (at != npos) return from + at;
      from = seam;
    }
  }
  return npos;
}

bool TTextSearch::LineEndsAt(size_t at) const {
  return at == FRunSize || (!FTree && IsBreak(static_cast<unsigned char>(FRun.Text[at])));
}

bool TTextSearch::Accept(size_t p, size_t& Work) {
  const auto* t = reinterpret_cast<const unsigned char*>(FRun.Text.data());
  const size_t size = FRunSize;
  const TPiece& first = FPieces[0];
  size_t at = p + first.Want.size();
  const bool lineEnds = LineEndsAt(at);
  if (FPieces.size() == 1) {
    // A query ending in a lead byte would take the next byte as its trail.
    if (first.EndsInside && !lineEnds) return false;
    return !IsTrailAt(p);
  }
  if (!lineEnds) return false;
  if (!first.Want.empty() && IsTrailAt(p)) return false;
  // The lines after: in the run while it lasts, then from the list.
  int row = -1;
  std::string scratch;
  for (size_t j = 1; j < FPieces.size(); ++j) {
    const TPiece& piece = FPieces[j];
    const size_t k = piece.Want.size();
    Work += k + kRunWork;
    bool ends;
    if (row < 0 && at < size) {  // within a run of several lines: not a tree
      at += t[at] == '\r' && at + 1 < size && t[at + 1] == '\n' ? 2 : 1;
      if (size - at < k || !piece.MatchesAt(t + at)) return false;
      at += k;
      ends = LineEndsAt(at);
    } else {
      if (row < 0) row = FRun.First + FRun.Lines;
      if (row >= FLines.Count()) return false;
      // Only the line's first k bytes are read, however it is held.
      const TLineView line = FLines.View(row++);
      if (line.Size() < k) return false;
      const std::string_view head = line.Head(k, scratch);
      if (k > 0 && !piece.MatchesAt(reinterpret_cast<const unsigned char*>(head.data()))) return false;
      ends = line.Size() == k;
    }
    const bool last = j + 1 == FPieces.size();
    if (!ends && (!last || piece.EndsInside)) return false;
  }
  return true;
}

bool TTextSearch::IsTrailAt(size_t p) {
  if (p + 1 == FBound) return true;
  MoveBoundTo(p);
  return FBound == p + 1;
}

void TTextSearch::MoveBoundTo(size_t p) {
  if (p < FBound) return;
  if (FTree) {
    if (p >= FRunSize) {
      FBound = p;
      return;
    }
    EnterPiece(p);
    if (p < FBound) return;  // the piece's first byte, a trail byte
    // As below, within the piece: FBound is not before its start.
    const auto* b = reinterpret_cast<const unsigned char*>(FPiece.Bytes.data());
    size_t r = p;
    while (r > FBound && FLead[b[r - 1 - FPiece.Start]]) --r;
    FBound = (p - r) & 1 ? p + 1 : p;
    return;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(FRun.Text.data());
  // p is a trail byte when the run of lead bytes right before it is odd: it
  // starts after a byte that ends a character (a line break among them), or
  // at FBound.
  size_t r = p;
  while (r > FBound && FLead[t[r - 1]]) --r;
  const bool trail = p < FRun.Text.size() && !IsBreak(t[p]) && ((p - r) & 1);
  FBound = trail ? p + 1 : p;
}

bool TTextSearch::TreeSummarized() const { return FTree->Summarized() && ActiveCodePage().Number == FPage; }

void TTextSearch::EnterPiece(size_t at) {
  if (FPieceSet && at < FPiece.Start + FPiece.Bytes.size()) return;
  if (TreeSummarized()) {
    FPiece = FTree->PieceAt(at);
  } else {
    // The summaries are of another code page: the state at each piece's
    // start follows from the bytes of the piece before.
    if (!FPieceSet) {
      FPiece = FTree->PieceAt(0);
      FPiece.Inside = false;
    }
    while (at >= FPiece.Start + FPiece.Bytes.size()) {
      FBound = std::max(FBound, FPiece.Start + FPiece.Inside);
      const bool inside = PieceEndsInside();
      FPiece = FTree->PieceAt(FPiece.Start + FPiece.Bytes.size());
      FPiece.Inside = inside;
    }
  }
  FPieceSet = true;
  FBound = std::max(FBound, FPiece.Start + FPiece.Inside);
}

bool TTextSearch::PieceEndsInside() const {
  // Its end is a trail byte when the run of lead bytes before it, from a
  // character's start, is odd.
  const auto* b = reinterpret_cast<const unsigned char*>(FPiece.Bytes.data());
  const size_t e = FPiece.Start + FPiece.Bytes.size();
  size_t r = e;
  while (r > FBound && FLead[b[r - 1 - FPiece.Start]]) --r;
  return (e - r) & 1;
}

TFoundText TTextSearch::MatchAt(size_t p) const {
  const auto* t = reinterpret_cast<const unsigned char*>(FRun.Text.data());
  TTextPos from{FRun.First, ColumnAt(p)};
  if (FRun.Lines > 1) {
    size_t start = p;
    while (start > 0 && !IsBreak(t[start - 1])) --start;
    int breaks = 0;
    for (size_t i = 0; i < start; ++i)
      breaks += t[i] == '\n' || (t[i] == '\r' && (i + 1 == start || t[i + 1] != '\n'));
    from = {FRun.First + breaks, ColumnAt(p - start)};
  }
  const size_t m = FPieces.size() - 1;
  if (m == 0) return {from, {from.Row, from.Col + FPieces[0].Want.size()}};
  return {from, {from.Row + static_cast<std::int32_t>(m), ColumnAt(FPieces[m].Want.size())}};
}

}  // namespace dbcs
