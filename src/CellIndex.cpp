#include "CellIndex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

#include "iEditor.h"

namespace dbcs {

TCellIndex::TLine* TCellIndex::Find(int Row, std::string_view S) noexcept {
  if (S.size() < 2 * kSpan) return nullptr;
  ++clock_;
  for (TLine& L : lines_)
    if (L.Row == Row) {
      L.Used = clock_;
      return &L;
    }
  try {
    TLine fresh;
    fresh.Row = Row;
    fresh.Used = clock_;
    fresh.Points.reserve(S.size() / kSpan + 2);
    fresh.Points.push_back({});
    if (lines_.size() < kLines) {
      lines_.reserve(kLines);
      lines_.push_back(std::move(fresh));
      return &lines_.back();
    }
    TLine& oldest = *std::min_element(lines_.begin(), lines_.end(),
                                      [](const TLine& a, const TLine& b) { return a.Used < b.Used; });
    oldest = std::move(fresh);
    return &oldest;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// Whether the TAB at i is the trail byte of a double-byte character: an odd
// run of lead bytes stands right before it.
bool TrailTab(const unsigned char* p, size_t i, const CodePageInfo& cp) {
  size_t run = 0;
  while (run < i && cp.Lead[p[i - 1 - run]]) ++run;
  return run % 2 == 1;
}

// TABs in p[from, to) that are not the trail byte of a double-byte character.
// Every lead byte of the double-byte pages is 0x81 or above, so only a TAB
// right after such a byte needs a closer look.
long long SingleTabs(const unsigned char* p, size_t from, size_t to, const CodePageInfo& cp) {
  long long tabs = 0;
  size_t i = from;
  auto one = [&](size_t at) {
    if (p[at] == '\t' && !(cp.DoubleByte && TrailTab(p, at, cp))) ++tabs;
  };
  if (i == 0 && i < to) one(i++);
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowest = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= to; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
    if (!m) continue;
    tabs += __builtin_popcount(m);
    if (!cp.DoubleByte) continue;
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(prev, zero))) &
                          ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(prev, lowest)));
    for (unsigned c = m & high; c; c &= c - 1)
      if (TrailTab(p, i + static_cast<size_t>(__builtin_ctz(c)), cp)) --tabs;
  }
#endif
  for (; i < to; ++i) one(i);
  return tabs;
}

}  // namespace

void TCellIndex::Extend(TLine& L, std::string_view S, size_t Offset, long long Cells) noexcept {
  const CodePageInfo& cp = ActiveCodePage();
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t n = S.size();
  TPoint last = L.Points.back();
  while (last.Offset <= Offset && last.Cells < Cells && last.Offset + kSpan < n) {
    if (L.Points.size() == L.Points.capacity()) return;  // reserved for the line as it was
    // The next checkpoint: the last character boundary at or before one span
    // on. The byte after a byte that is no lead byte starts a character, and
    // from there lead bytes pair up.
    const size_t end = last.Offset + kSpan;
    size_t next = end;
    if (cp.DoubleByte) {
      size_t j = end;
      while (j > last.Offset && cp.Lead[p[j - 1]]) --j;
      next = j + ((end - j) & ~size_t{1});
    }
    const long long tabs = SingleTabs(p, last.Offset, next, cp);
    CountCellBytes(static_cast<long long>(next - last.Offset));
    last = {next, last.Cells + static_cast<long long>(next - last.Offset) + tabs * (TabWidth - 1)};
    L.Points.push_back(last);
  }
}

TCellIndex::TPoint TCellIndex::AtOrBefore(int Row, std::string_view S, size_t At) noexcept {
  TLine* L = Find(Row, S);
  if (!L) return {};
  Extend(*L, S, At, INT64_MAX);
  auto it = std::upper_bound(L->Points.begin(), L->Points.end(), At,
                             [](size_t at, const TPoint& p) { return at < p.Offset; });
  return *(it - 1);
}

TCellIndex::TPoint TCellIndex::BelowCells(int Row, std::string_view S, long long Cells) noexcept {
  TLine* L = Find(Row, S);
  if (!L) return {};
  Extend(*L, S, SIZE_MAX, Cells);
  auto it = std::lower_bound(L->Points.begin(), L->Points.end(), Cells,
                             [](const TPoint& p, long long cells) { return p.Cells < cells; });
  return it == L->Points.begin() ? TPoint{} : *(it - 1);
}

bool TCellIndex::IsTrail(int Row, std::string_view S, long long I) noexcept {
  const CodePageInfo& cp = ActiveCodePage();
  if (!cp.DoubleByte || I < 2 || I > static_cast<long long>(S.size())) return false;
  if (S.size() < 2 * kSpan) return ByteType(S, I) == mbTrailByte;
  // Bytes pair up from a checkpoint, and from just after any byte that is no
  // lead byte: the byte is a trail byte when an odd run of lead bytes, counted
  // back to whichever comes first, stands before it.
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t i = static_cast<size_t>(I - 1);
  const size_t floor = AtOrBefore(Row, S, i).Offset;
  size_t run = 0;
  while (i - run > floor && cp.Lead[p[i - 1 - run]]) ++run;
  return run % 2 == 1;
}

void TCellIndex::ForgetFrom(int Row, size_t At, bool RowsMoved) noexcept {
  for (size_t k = 0; k < lines_.size();) {
    TLine& L = lines_[k];
    if (L.Row == Row) {
      auto it = std::upper_bound(L.Points.begin(), L.Points.end(), At,
                                 [](size_t at, const TPoint& p) { return at < p.Offset; });
      L.Points.erase(it, L.Points.end());
      if (L.Points.empty()) L.Points.push_back({});
    } else if (RowsMoved && L.Row > Row) {
      lines_.erase(lines_.begin() + static_cast<long>(k));
      continue;
    }
    ++k;
  }
}

}  // namespace dbcs
