#include "CellIndex.h"

#include <algorithm>
#include <cstring>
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

// TABs in p[from, to) that are not the trail byte of a double-byte character.
// A byte is a trail byte exactly when an odd run of lead bytes stands right
// before it, so each TAB is judged by reading back over that run only.
long long SingleTabs(const unsigned char* p, size_t from, size_t to, const CodePageInfo& cp) {
  long long tabs = 0;
  for (size_t i = from; i < to; ++i) {
    const void* hit = std::memchr(p + i, '\t', to - i);
    if (!hit) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - p);
    size_t run = 0;
    while (cp.DoubleByte && run < i && cp.Lead[p[i - 1 - run]]) ++run;
    if (run % 2 == 0) ++tabs;
  }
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
