// View metrics and painting of the visible lines through the line bitmap.
#include <algorithm>
#include <optional>

#include "iEditor.h"

namespace dbcs {

namespace {

// The smallest character boundary at or after byte n of S (0-based), or S.size().
size_t BoundaryAtOrAfter(std::string_view S, size_t n) {
  const CodePageInfo& cp = ActiveCodePage();
  if (!cp.DoubleByte) return std::min(n, S.size());
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  size_t i = 0;
  while (i < n && i < S.size()) i += (cp.Lead[p[i]] && p[i] != 0) ? 2 : 1;
  return std::min(i, S.size());
}

}  // namespace

int TTextEditor::LineHeight() {
  int h = FLineBitmap->Canvas().TextHeight("Wg") + 2 * LineMargin;
  return std::max(h, 1);
}

int TTextEditor::VisibleRows() { return FPaintBox->ClientHeight() / LineHeight() + 1; }

namespace {
constexpr size_t kFirstTry = 512;
}  // namespace

// No view shows more characters than it has pixels across: characters of no
// width (soft hyphens, marks) would otherwise never fill it, and the whole
// line would be measured and drawn.
size_t TTextEditor::MostVisible(int Width) { return std::max<size_t>(kFirstTry, static_cast<size_t>(std::max(Width, 0))); }

std::string_view TTextEditor::LineHead(int Row, int Width, std::string& Scratch) const {
  return FLines.View(Row).Head(MostVisible(Width) + 2, Scratch);
}

std::string_view TTextEditor::VisiblePart(TCanvas& C, std::string_view Line, int Width) {
  if (Line.size() <= kFirstTry) return Line;
  const size_t most = MostVisible(Width);
  // Doubling keeps the work linear in the bytes that fill the view, however
  // long the line is.
  for (size_t n = kFirstTry;; n *= 2) {
    if (n >= most) return Line.substr(0, BoundaryAtOrAfter(Line, most));
    size_t end = BoundaryAtOrAfter(Line, n);
    if (end >= Line.size()) return Line;
    std::string_view part = Line.substr(0, end);
    if (C.TextWidth(ExpandTabs(part)) >= Width) return part;
  }
}

int TTextEditor::CappedWidth(TCanvas& C, size_t PrefixBytes, std::string_view Visible) {
  if (PrefixBytes <= Visible.size()) return C.TextWidth(ExpandTabs(Visible.substr(0, PrefixBytes)));
  // Past the visible part: any x at or beyond its right edge is off the view.
  return C.TextWidth(ExpandTabs(Visible)) + 1;
}

void TTextEditor::Paint(TCanvas& Canvas, int& CaretX, int& CaretY) {
  TRollback rollback(*this);  // a paint that fails leaves the top row as it was
  FLineBitmap->Canvas().Font() = Canvas.Font();  // every metric below is the view's font's
  ScrollToCaret();
  std::optional<std::string> caretVisible;  // measured once, with its line
  const int drawn = PaintLines(Canvas, caretVisible);
  PaintBelowLines(Canvas, drawn);
  PaintCaret(Canvas, caretVisible, CaretX, CaretY);
}

void TTextEditor::ScrollToCaret() { FTopRow = TopRowKeepingCaret(); }

int TTextEditor::TopRowKeepingCaret() {
  long long top = FTopRow;
  if (top + ScrollMargin > FCaretRow) top = static_cast<long long>(FCaretRow) - ScrollMargin;
  const int V = VisibleRows();
  if (static_cast<long long>(FCaretRow) + ScrollMargin >= top + V)
    top = static_cast<long long>(FCaretRow) + ScrollMargin - V + 1;
  if (top < 0) top = 0;
  if (top >= FLines.Count()) top = FLines.Count() - 1;
  return static_cast<int>(top);
}

int TTextEditor::PaintLines(TCanvas& Canvas, std::optional<std::string>& CaretVisible) {
  const int W = FPaintBox->ClientWidth();
  TCanvas& B = FLineBitmap->Canvas();
  const int LH = LineHeight();
  if (FLineBitmap->Width() < W) FLineBitmap->SetWidth(W);
  if (FLineBitmap->Height() < LH) FLineBitmap->SetHeight(LH);
  const int V = VisibleRows();
  int drawn = 0;
  for (long long i = FTopRow; i < FLines.Count() && i < static_cast<long long>(FTopRow) + V; ++i) {
    const int row = static_cast<int>(i);
    std::string scratch;
    std::string_view S = LineHead(row, W, scratch);
    std::string_view visible = VisiblePart(B, S, W);
    if (row == FCaretRow) CaretVisible = std::string(visible);
    PaintLine(B, row, S, visible, W, LH);
    Canvas.Draw(0, static_cast<int>(i - FTopRow) * LH, *FLineBitmap);
    ++drawn;
  }
  return drawn;
}

void TTextEditor::PaintLine(TCanvas& B, int Row, std::string_view S, std::string_view Visible, int W, int LH) {
  TRect R{0, 0, W, LH};
  B.SetBrushColor(BackColor);
  B.Font().Color = TextColor;
  B.FillRect(R);
  B.TextRect(R, 0, LineMargin, ExpandTabs(Visible));
  if (Row == FCaretRow) {
    B.SetPenColor(GuideColor);
    B.MoveTo(0, LH - 1);
    B.LineTo(W, LH - 1);
  }
  // Selected bytes of this line: the column of the first and how many.
  TByteCol first = 0;
  long long count = 0;
  if (Row >= FSelStart.Row && Row <= FSelEnd.Row) {
    first = Row == FSelStart.Row ? FSelStart.Col : 1;
    count = (Row == FSelEnd.Row ? FSelEnd.Col : ColumnAt(S.size())) - first;
  }
  if (count > 0 && first >= 1 && first.Offset() < Visible.size()) {
    std::string_view P = BytesBefore(S, first);
    const size_t shown = std::min<size_t>(count, Visible.size() - first.Offset().Value());
    std::string_view Q = BytesFrom(S, first).substr(0, shown);
    const int px = B.TextWidth(ExpandTabs(P));
    const std::string eq = ExpandTabs(Q);
    B.SetBrushColor(SelBackColor);
    B.Font().Color = SelTextColor;
    TRect SR{px, 0, px + B.TextWidth(eq), LH};
    B.TextRect(SR, px, LineMargin, eq);
  }
}

void TTextEditor::PaintBelowLines(TCanvas& Canvas, int Drawn) {
  const int YEnd = Drawn * LineHeight();
  if (YEnd < FPaintBox->ClientHeight()) {
    Canvas.SetBrushColor(BackColor);
    Canvas.FillRect({0, YEnd, FPaintBox->ClientWidth(), FPaintBox->ClientHeight()});
  }
}

void TTextEditor::PaintCaret(TCanvas& Canvas, std::optional<std::string> CaretVisible, int& CaretX,
                             int& CaretY) {
  const int LH = LineHeight();
  if (!CaretVisible) {
    std::string scratch;
    const std::string_view head = LineHead(FCaretRow, FPaintBox->ClientWidth(), scratch);
    CaretVisible = std::string(VisiblePart(Canvas, head, FPaintBox->ClientWidth()));
  }
  const int X = CappedWidth(Canvas, FCaretCol.Offset().Value(), *CaretVisible);
  CaretX = X + 1;
  const long long YCaret = static_cast<long long>(FCaretRow - FTopRow) * LH;
  CaretY = static_cast<int>(YCaret + (LH - Canvas.TextHeight("Wg")) / 2 + 1);

  Canvas.SetPenColor(GuideColor);
  Canvas.MoveTo(X, 0);
  Canvas.LineTo(X, FPaintBox->ClientHeight());
  Canvas.SetPenColor(CaretColor);
  Canvas.MoveTo(X, static_cast<int>(YCaret));
  Canvas.LineTo(X, static_cast<int>(YCaret + LH));
}

}  // namespace dbcs
