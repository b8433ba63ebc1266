#include "CellIndex.h"

#include <algorithm>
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

void TCellIndex::Extend(TLine& L, std::string_view S, size_t Offset, long long Cells) noexcept {
  const CodePageInfo& cp = ActiveCodePage();
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t n = S.size();
  TPoint last = L.Points.back();
  while (last.Offset <= Offset && last.Cells < Cells && last.Offset + kSpan < n) {
    size_t i = last.Offset;
    long long cells = last.Cells;
    const size_t stop = last.Offset + kSpan;
    if (!cp.DoubleByte) {
      const long long tabs = std::count(p + i, p + stop, '\t');
      cells += static_cast<long long>(stop - i) + tabs * (TabWidth - 1);
      i = stop;
    } else {
      while (i < stop) {
        if (cp.Lead[p[i]] && i + 1 < n) {
          i += 2;
          cells += 2;
        } else {
          cells += p[i] == '\t' ? TabWidth : 1;
          ++i;
        }
      }
    }
    CountCellBytes(static_cast<long long>(i - last.Offset));
    if (i >= n) return;  // the line's end is no checkpoint
    last = {i, cells};
    if (L.Points.size() == L.Points.capacity()) return;  // reserved for the whole line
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
