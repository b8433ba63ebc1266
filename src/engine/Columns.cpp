#include "Columns.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace dbcs {

namespace {
long long g_cellBytes = 0;

// The cells of Bytes bytes of which Tabs are TABs.
long long ExpandedCells(size_t Bytes, long long Tabs) { return static_cast<long long>(Bytes) + (TabWidth - 1) * Tabs; }

// Where reading a line may start for a question about offset At: a piece's
// start, the cells before it and whether its first byte is a trail byte.
struct TStart {
  size_t Offset = 0;
  long long Cells = 0;
  bool Inside = false;
};
TStart StartFor(const TRope::TPieceAt& p) {
  return {p.Start, ExpandedCells(p.Start, p.TabsBefore), p.Inside};
}
// The line's tree when its summaries can be used (made under the page in
// force); null when the line must be read from its start.
const TRope* SummarizedTree(const TLineView& Line) {
  const TRope* tree = Line.Tree();
  return tree && tree->Summarized() && !tree->Empty() ? tree : nullptr;
}
TStart StartBefore(const TLineView& Line, size_t At) {
  const TRope* tree = SummarizedTree(Line);
  return tree ? StartFor(tree->PieceAt(At == 0 ? 0 : At - 1)) : TStart{};
}
}  // namespace

long long CellBytesRead() { return g_cellBytes; }
void CountCellBytes(long long n) { g_cellBytes += n; }

std::string ExpandTabs(std::string_view S) {
  const CodePageInfo& cp = ActiveCodePage();
  std::string out;
  out.reserve(static_cast<size_t>(ExpandedLength(S).Value()));
  for (size_t i = 0; i < S.size(); ++i) {
    const auto b = static_cast<unsigned char>(S[i]);
    if (cp.Lead[b]) {
      out.push_back(S[i]);
      if (i + 1 < S.size()) out.push_back(S[++i]);  // the trail byte, whatever its value
    } else if (b == '\t') {
      out.append(TabWidth, ' ');
    } else {
      out.push_back(S[i]);
    }
  }
  return out;
}

TCells ExpandedLength(std::string_view S, bool* EndsInside) {
  CountCellBytes(static_cast<long long>(S.size()));
  const CodePageInfo& cp = ActiveCodePage();
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  const size_t n = S.size();
  long long tabs = 0;
  bool inside = false;
  if (!cp.DoubleByte) {
    tabs = std::count(p, p + n, '\t');
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (cp.Lead[p[i]]) {
        if (++i == n) inside = true;  // its trail byte is not in S
      } else if (p[i] == '\t') {
        ++tabs;
      }
    }
  }
  if (EndsInside) *EndsInside = inside;
  return ExpandedCells(n, tabs);
}

TCellsBefore CellsBefore(const TLineView& Line, TByteOffset Offset) {
  const size_t At = std::min(Offset.Value(), Line.Size());
  TStart s = StartBefore(Line, At);
  long long cells = s.Cells;
  bool trail = s.Inside;  // the next byte is a trail byte
  Line.ForEachPiece(s.Offset, At - s.Offset, [&](std::string_view piece) {
    if (trail && !piece.empty()) {  // a trail byte takes one cell, a TAB too
      ++cells;
      piece.remove_prefix(1);
      CountCellBytes(1);
    }
    bool inside = false;
    cells += ExpandedLength(piece, &inside).Value();
    trail = inside;
    return true;
  });
  return {cells, trail};
}

bool IsTrailAt(const TLineView& Line, TByteOffset I) {
  if (I >= Line.Size()) return false;
  if (!Line.Tree()) return ByteType(Line.Flat(), ColumnAt(I).Value()) == mbTrailByte;
  return CellsBefore(Line, I).Inside;
}

bool EndsOnLeadByte(const TLineView& Line, TByteOffset Offset) {
  const size_t n = Line.Size(), From = Offset.Value();
  if (From >= n) return false;
  if (!IsTrailAt(Line, From)) return CellsBefore(Line, n).Inside;
  // From lies inside a character of the line: read back from the end across
  // the run of lead bytes, no further than From.
  size_t run = 0;
  bool stop = false;
  for (size_t at = n; at > From && !stop;) {
    const size_t from = at >= From + 4096 ? at - 4096 : From;
    const std::string bytes = Line.Copy(from, at - from);
    for (size_t k = bytes.size(); k-- > 0;) {
      if (!IsLeadByte(static_cast<unsigned char>(bytes[k]))) {
        stop = true;
        break;
      }
      ++run;
    }
    at = from;
  }
  return run % 2 == 1;
}

TByteOffset OffsetAtCells(const TLineView& Line, TCells Want) {
  const long long Cells = Want.Value();
  const TRope* tree = SummarizedTree(Line);
  const TStart s = tree ? StartFor(tree->PieceBelowCells(Cells, TabWidth)) : TStart{};
  const CodePageInfo& cp = ActiveCodePage();
  long long W = s.Cells;
  size_t I = s.Offset;
  bool trail = s.Inside, found = false;
  Line.ForEachPiece(s.Offset, Line.Size() - s.Offset, [&](std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    size_t k = 0;
    for (; k < piece.size(); ++k) {
      W += p[k] == '\t' && !trail ? TabWidth : 1;
      if (W >= Cells) {
        found = true;
        break;
      }
      trail = !trail && cp.Lead[p[k]];
    }
    CountCellBytes(static_cast<long long>(k));
    I += k;
    return !found;
  });
  // Standing on a trail byte: the caret goes before its character.
  if (found && trail) --I;
  return I;
}

}  // namespace dbcs
