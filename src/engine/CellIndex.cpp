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
  if (S.size() < 2 * Span()) return nullptr;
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
    fresh.Points.reserve(S.size() / Span() + 2);
    fresh.Points.push_back({});
    return Add(std::move(fresh));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

TCellIndex::TLine* TCellIndex::Add(TLine&& Fresh) noexcept {
  if (lines_.size() < kLines) {
    try {
      lines_.reserve(kLines);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    lines_.push_back(std::move(Fresh));
    return &lines_.back();
  }
  TLine& oldest = *std::min_element(lines_.begin(), lines_.end(),
                                    [](const TLine& a, const TLine& b) { return a.Used < b.Used; });
  oldest = std::move(Fresh);
  return &oldest;
}

namespace {

#if defined(__SSE2__)
// Whether all 16 bytes at p are lead bytes of the code page.
bool AllLead(const unsigned char* p, const CodePageInfo& cp) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i in = _mm_setzero_si128();
  for (int k = 0; k < cp.LeadRangeCount; ++k) {
    const CodePageInfo::TRange r = cp.LeadRanges[static_cast<size_t>(k)];
    const __m128i lo = _mm_set1_epi8(static_cast<char>(r.First)), hi = _mm_set1_epi8(static_cast<char>(r.Last));
    in = _mm_or_si128(in, _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v), _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v)));
  }
  return _mm_movemask_epi8(in) == 0xFFFF;
}
#endif

// The start of the run of lead bytes that ends right before byte `at`,
// looking back no further than `floor`: 16 bytes at a time through long runs.
size_t LeadRunStart(const unsigned char* p, size_t floor, size_t at, const CodePageInfo& cp) {
  size_t j = at;
#if defined(__SSE2__)
  if (j >= floor + 32 && cp.Lead[p[j - 1]] && cp.Lead[p[j - 16]])
    while (j >= floor + 16 && AllLead(p + j - 16, cp)) j -= 16;
#endif
  while (j > floor && cp.Lead[p[j - 1]]) --j;
  return j;
}

// The end of the run of lead bytes that starts at byte `at`, looking no
// further than `end`.
size_t LeadRunEnd(const unsigned char* p, size_t at, size_t end, const CodePageInfo& cp) {
  size_t q = at;
#if defined(__SSE2__)
  while (q + 16 <= end && AllLead(p + q, cp)) q += 16;
#endif
  while (q < end && cp.Lead[p[q]]) ++q;
  return q;
}

// Whether the TAB at i is the trail byte of a double-byte character: an odd
// run of lead bytes stands right before it.
bool TrailTab(const unsigned char* p, size_t i, const CodePageInfo& cp) {
  return (i - LeadRunStart(p, 0, i, cp)) % 2 == 1;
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
  // TABs are summed in byte lanes, emptied before any lane can pass 255; only
  // a TAB right after a byte of 0x81 or above is looked at more closely.
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowest = _mm_set1_epi8(static_cast<char>(0x80));
  while (i + 16 <= to) {
    __m128i sums = zero;
    const size_t stop = std::min(to - 15, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i isTab = _mm_cmpeq_epi8(v, tab);
      sums = _mm_sub_epi8(sums, isTab);
      if (!cp.DoubleByte) continue;
      const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      const __m128i high = _mm_andnot_si128(_mm_cmpeq_epi8(prev, lowest), _mm_cmplt_epi8(prev, zero));
      const unsigned suspects = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(isTab, high)));
      for (unsigned c = suspects; c; c &= c - 1)
        if (TrailTab(p, i + static_cast<size_t>(__builtin_ctz(c)), cp)) --tabs;
    }
    const __m128i halves = _mm_sad_epu8(sums, zero);
    tabs += _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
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
  while (last.Offset <= Offset && last.Cells < Cells && last.Offset + Span() < n) {
    if (L.Points.size() == L.Points.capacity()) {  // the line has grown since
      try {
        L.Points.reserve(L.Points.size() + (n - last.Offset) / Span() + 2);
      } catch (const std::bad_alloc&) {
        return;
      }
    }
    // The next checkpoint: the last character boundary at or before one span
    // on. The byte after a byte that is no lead byte starts a character, and
    // from there lead bytes pair up.
    const size_t end = last.Offset + Span();
    size_t next = end;
    if (cp.DoubleByte) {
      const size_t j = LeadRunStart(p, last.Offset, end, cp);
      next = j + ((end - j) & ~size_t{1});
    }
    const long long tabs = SingleTabs(p, last.Offset, next, cp);
    CountCellBytes(static_cast<long long>(next - last.Offset));
    last = {next, last.Cells + static_cast<long long>(next - last.Offset) + tabs * (TabWidth - 1)};
    L.Points.push_back(last);
  }
}

std::vector<TCellIndex::TPoint>::iterator TCellIndex::After(TLine& L, size_t At) noexcept {
  return std::upper_bound(L.Points.begin(), L.Points.end(), At,
                          [](size_t at, const TPoint& p) { return at < p.Offset; });
}

TCellIndex::TPoint TCellIndex::AtOrBefore(int Row, std::string_view S, size_t At) noexcept {
  TLine* L = Find(Row, S);
  if (!L) return {};
  Extend(*L, S, At, INT64_MAX);
  return *(After(*L, At) - 1);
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
  if (S.size() < 2 * Span()) return ByteType(S, I) == mbTrailByte;
  // Bytes pair up from a checkpoint, and from just after any byte that is no
  // lead byte: the byte is a trail byte when an odd run of lead bytes, counted
  // back to whichever comes first, stands before it.
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t i = static_cast<size_t>(I - 1);
  const size_t floor = AtOrBefore(Row, S, i).Offset;
  return (i - LeadRunStart(p, floor, i, cp)) % 2 == 1;
}

TCellIndex::TLine* TCellIndex::Kept(int Row) noexcept {
  for (TLine& L : lines_)
    if (L.Row == Row) return &L;
  return nullptr;
}

TCellIndex::TEdit TCellIndex::BeforeEdit(int Row, std::string_view S, size_t At, size_t Removed) noexcept {
  TEdit edit{Row, At, Removed, 0, false, false};
  TLine* L = Kept(Row);
  if (!L || L->Points.back().Offset <= At || At + Removed > S.size()) return edit;  // nothing to move
  // At is a boundary unless an odd run of lead bytes, counted back no
  // further than the checkpoint before it, stands right before it.
  const CodePageInfo& cp = ActiveCodePage();
  if (cp.DoubleByte) {
    const size_t floor = (After(*L, At) - 1)->Offset;
    const auto* p = reinterpret_cast<const unsigned char*>(S.data());
    if ((At - LeadRunStart(p, floor, At, cp)) % 2 == 1) return edit;
  }
  edit.RemovedCells = ExpandedLength(S.substr(At, Removed), &edit.EndsInside);
  edit.Keep = true;
  return edit;
}

namespace {

// Cells of the bytes [e, q] after an edit, lead bytes up to the first byte q
// that is no lead byte, when e starts a character or (inside) is the trail
// byte of the character before it: only a TAB at q can count more than one.
long long TailCells(const unsigned char* p, size_t e, size_t q, bool inside) {
  const size_t run = q - e;
  const bool trail = inside ? (run == 0 || (run - 1) % 2 == 1) : run % 2 == 1;
  return static_cast<long long>(run + 1) + (p[q] == '\t' && !trail ? TabWidth - 1 : 0);
}

}  // namespace

void TCellIndex::AfterEdit(const TEdit& Edit, std::string_view S, size_t Inserted) noexcept {
  TLine* L = Kept(Edit.Row);
  if (!Edit.Keep || !L || Edit.At + Inserted > S.size()) {
    ForgetFrom(Edit.Row, Edit.At, false);
    return;
  }
  bool inside = false;
  long long delta = ExpandedLength(S.substr(Edit.At, Inserted), &inside) - Edit.RemovedCells;
  // Where old and new boundaries agree again: old offset oldSync, new newSync.
  size_t oldSync = Edit.At + Edit.Removed, newSync = Edit.At + Inserted;
  if (inside || Edit.EndsInside) {
    const CodePageInfo& cp = ActiveCodePage();
    const auto* p = reinterpret_cast<const unsigned char*>(S.data());
    const size_t q = LeadRunEnd(p, newSync, S.size(), cp);
    if (q == S.size()) {
      ForgetFrom(Edit.Row, Edit.At, false);
      return;
    }
    delta += TailCells(p, newSync, q, inside) - TailCells(p, newSync, q, Edit.EndsInside);
    oldSync += q + 1 - newSync;
    newSync = q + 1;
  }
  // Checkpoints between the edit's start and the agreement go; those after move.
  auto first = After(*L, Edit.At);
  auto after = std::lower_bound(first, L->Points.end(), oldSync,
                                [](const TPoint& p, size_t at) { return p.Offset < at; });
  const TPoint floor = *(first - 1);
  first = L->Points.erase(first, after);
  for (auto it = first; it != L->Points.end(); ++it) {
    it->Offset = it->Offset - Edit.Removed + Inserted;
    it->Cells += delta;
  }
  if (first == L->Points.end() || first->Offset - floor.Offset <= 2 * Span()) return;
  // A long insertion: checkpoints across it, read from the one before it, so
  // no question about the line reads across the whole insertion again.
  try {
    TLine across;
    across.Points.reserve((first->Offset - floor.Offset) / Span() + 2);
    across.Points.push_back(floor);
    Extend(across, S, first->Offset - Span(), INT64_MAX);
    auto until = std::lower_bound(across.Points.begin() + 1, across.Points.end(), first->Offset,
                                  [](const TPoint& p, size_t at) { return p.Offset < at; });
    L->Points.insert(first, across.Points.begin() + 1, until);
  } catch (const std::bad_alloc&) {
    L->Points.erase(first, L->Points.end());
  }
}

TCellIndex::TCut TCellIndex::BeforeCut(int Row, std::string_view S, size_t Cut) noexcept {
  TLine* L = Kept(Row);
  if (!L || Cut > S.size()) return {};
  const TPoint floor = *(After(*L, Cut) - 1);
  if (Cut - floor.Offset > 2 * Span()) return {};
  bool inside = false;
  const long long cells = floor.Cells + ExpandedLength(S.substr(floor.Offset, Cut - floor.Offset), &inside);
  if (inside) return {};  // the cut splits a character: the bytes after it read otherwise
  return {Row, Cut, cells};
}

void TCellIndex::Carry(const TCut& Cut, int From, size_t At, int NewRow, size_t NewAt, long long NewCells) noexcept {
  std::vector<TPoint> moved;
  if (TLine* L = Cut.Row >= 0 ? Kept(Cut.Row) : nullptr) {
    try {
      auto first = After(*L, Cut.At);
      moved.reserve(static_cast<size_t>(L->Points.end() - first) + 1);
      for (auto it = first; it != L->Points.end(); ++it)
        moved.push_back({it->Offset - Cut.At + NewAt, it->Cells - Cut.Cells + NewCells});
    } catch (const std::bad_alloc&) {
      moved.clear();
    }
  }
  ForgetFrom(From, At, true);
  if (moved.empty()) return;
  try {
    if (TLine* kept = Kept(NewRow)) {
      kept->Points.insert(kept->Points.end(), moved.begin(), moved.end());
      return;
    }
    TLine fresh;
    fresh.Row = NewRow;
    fresh.Used = ++clock_;
    fresh.Points.reserve(moved.size() + 1);
    fresh.Points.push_back({});
    fresh.Points.insert(fresh.Points.end(), moved.begin(), moved.end());
    Add(std::move(fresh));
  } catch (const std::bad_alloc&) {
  }
}

void TCellIndex::ForgetFrom(int Row, size_t At, bool RowsMoved) noexcept {
  for (size_t k = 0; k < lines_.size();) {
    TLine& L = lines_[k];
    if (L.Row == Row) {
      L.Points.erase(After(L, At), L.Points.end());
      if (L.Points.empty()) L.Points.push_back({});
    } else if (RowsMoved && L.Row > Row) {
      lines_.erase(lines_.begin() + static_cast<long>(k));
      continue;
    }
    ++k;
  }
}

}  // namespace dbcs
