// Document state, caret columns, selection, text primitives, history, clipboard.
#include "iEditor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/System.h"

namespace dbcs {

TTextEditor* Editor = nullptr;

std::string ExpandTabs(std::string_view S) {
  const CodePageInfo& cp = ActiveCodePage();
  std::string out;
  out.reserve(static_cast<size_t>(ExpandedLength(S)));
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

namespace {
long long g_cellBytes = 0;
}  // namespace

long long CellBytesRead() { return g_cellBytes; }
void CountCellBytes(long long n) { g_cellBytes += n; }

long long ExpandedLength(std::string_view S, bool* EndsInside) {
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
  return static_cast<long long>(n) + tabs * (TabWidth - 1);
}

void TInsertCommand::Execute(TTextEditor& AEditor) const {
  if (FText.Lines())
    AEditor.InsertLines(FPos, *FText.Lines());
  else
    AEditor.InsertText(FPos, FText.Bytes());
}
void TDeleteCommand::Execute(TTextEditor& AEditor) const { AEditor.DeleteText(FFromPos, FToPos); }

// ---------------------------------------------------------------- State

TTextEditor::TState TTextEditor::SavedState() const {
  return {FCaretRow, FCaretCol, FDisplayCol, FTopRow, FSelStart, FSelEnd,
          FAnchor,   FSelecting, FClearRedo, FLeadByte, FCellCache};
}

void TTextEditor::RestoreState(const TState& S) {
  FCaretRow = S.CaretRow;
  FCaretCol = S.CaretCol;
  FDisplayCol = S.DisplayCol;
  FTopRow = S.TopRow;
  FSelStart = S.SelStart;
  FSelEnd = S.SelEnd;
  FAnchor = S.Anchor;
  FSelecting = S.Selecting;
  FClearRedo = S.ClearRedo;
  FLeadByte = S.LeadByte;
  FCellCache = S.CellCache;
}

TTextEditor::TRollback::TRollback(TTextEditor& Ed)
    : FEd(Ed), FSaved(Ed.SavedState()), FRevision(Ed.FRevision), FUncaught(std::uncaught_exceptions()) {}

TTextEditor::TRollback::~TRollback() {
  if (std::uncaught_exceptions() <= FUncaught) return;
  if (FEd.FRevision == FRevision) FEd.RestoreState(FSaved);
  FEd.FWorkLines.Clear();
}

TTextEditor::TTextEditor(TPaintBox* APaintBox) : FPaintBox(APaintBox) {
  FClearRedo = true;
  Clear();
  FLineBitmap = FPaintBox->CreateBitmap();
  // Key-table set-up: the binding path is formed but never read.
  FKeyTable.fill(nullptr);
  FKeyPath = ChangeFileExt(ParamStr0(), "kbd");
  LoadKeyTable(FKeyPath);
}

TTextEditor::~TTextEditor() {
  FLines.Clear();
  FWorkLines.Clear();
  FUndoStack.Clear();
  FRedoStack.Clear();
}

void TTextEditor::Clear() {
  TStringList empty;
  empty.Add(std::string());
  FLines.Swap(empty);
  ForgetDocumentState();
}

void TTextEditor::ForgetDocumentState() noexcept {
  ++FRevision;
  FCaretRow = 0;
  FCaretCol = 1;
  FDisplayCol = 1;
  FTopRow = 0;
  FSelecting = false;
  FSelStart = {0, 1};
  FSelEnd = FSelStart;
  FUndoStack.Clear();
  FRedoStack.Clear();
  FLeadByte = 0;
  FCellCache = {};
  FCellIndex.Forget();
}

TLoadReport TTextEditor::LoadFromFile(const std::string& FileName) {
  TLoadedFile file;
  ReadFile(FileName, file);
  TakeFile(file);
  return file.Report;
}

void TTextEditor::ReadFile(const std::string& FileName, TLoadedFile& Into, const TReadProgress& Progress) {
  TStringList lines;
  TFileEnd end;
  lines.LoadFromFile(FileName, &end, Progress);
  const long long count = lines.Count();
  if (count == 0) lines.Add(std::string());
  Into.Lines.Swap(lines);
  Into.Report = {end, std::max<long long>(1, count + (end.AfterBreak ? 1 : 0))};
}

void TTextEditor::TakeFile(TLoadedFile& File) noexcept {
  FLines.Swap(File.Lines);
  ForgetDocumentState();
}

void TTextEditor::Invalidate() noexcept {
  // A repaint that cannot be asked for now comes with the next one; a change
  // already made must not be undone by it.
  try {
    if (FPaintBox) FPaintBox->Invalidate();
  } catch (...) {
  }
}

void TTextEditor::CancelLeadByte() { FLeadByte = 0; }

// ---------------------------------------------------------------- Caret columns

int TTextEditor::PrevCharPos() const {
  std::string_view S = FLines.Get(FCaretRow);
  int P = FCaretCol - 1;
  if (P > 0 && FCellIndex.IsTrail(FCaretRow, S, P)) --P;
  return P;
}

int TTextEditor::NextCharPos() const {
  std::string_view S = FLines.Get(FCaretRow);
  long long N = static_cast<long long>(FCaretCol) + 1;
  if (N <= static_cast<long long>(S.size()) && FCellIndex.IsTrail(FCaretRow, S, N)) ++N;
  // A line is at most INT32_MAX - 2 bytes long, so N fits.
  return static_cast<int>(std::min<long long>(N, INT32_MAX));
}

void TTextEditor::UpdateDisplayCol() {
  std::string_view S = FLines.Get(FCaretRow);
  const long long len = static_cast<long long>(S.size());
  const long long col = std::clamp<long long>(FCaretCol, 1, len + 1);
  const TCellCache& known = FCellCache;
  const long long near = static_cast<long long>(TCellIndex::Span());
  long long cells;
  bool inside = false;  // the caret stands on a trail byte
  if (known.Row == FCaretRow && known.Col <= col && col - known.Col <= near) {
    // Counting on from a known character boundary gives the same cells.
    cells = known.Cells + ExpandedLength(BytesBetween(S, known.Col, col), &inside);
  } else if (known.Row == FCaretRow && known.Col > col && known.Col - col <= near &&
             (col > len || !FCellIndex.IsTrail(FCaretRow, S, col))) {
    cells = known.Cells - ExpandedLength(BytesBetween(S, col, known.Col));
  } else {
    const TCellIndex::TPoint from = FCellIndex.AtOrBefore(FCaretRow, S, static_cast<size_t>(col - 1));
    cells = from.Cells + ExpandedLength(S.substr(from.Offset, static_cast<size_t>(col - 1) - from.Offset), &inside);
  }
  // Only a character boundary is remembered: a lone lead byte at the line's end
  // would take the next byte typed as its trail.
  if (inside)
    FCellCache = {};
  else
    FCellCache = {FCaretRow, static_cast<std::int32_t>(col), cells};
  FDisplayCol = cells + 1;
  UpdateSelection();
}

void TTextEditor::ApplyDisplayCol() {
  std::string_view S = FLines.Get(FCaretRow);
  // Start at the last checkpoint with fewer cells before it than wanted: a
  // character boundary, so the first byte read is no trail byte.
  const TCellIndex::TPoint from = FCellIndex.BelowCells(FCaretRow, S, FDisplayCol);
  long long W = from.Cells, I = static_cast<long long>(from.Offset) + 1, n = static_cast<long long>(S.size());
  // Cells are counted as ExpandTabs counts them: a TAB that is the trail byte of
  // a double-byte character is one cell, so UpdateDisplayCol and this agree.
  bool trail = false;
  while (I <= n) {
    const auto ch = static_cast<unsigned char>(S[static_cast<size_t>(I - 1)]);
    W += ch == '\t' && !trail ? TabWidth : 1;
    if (W >= FDisplayCol) break;
    trail = !trail && ch != 0 && IsLeadByte(ch);
    ++I;
  }
  CountCellBytes(I - static_cast<long long>(from.Offset));
  if (I <= n && FCellIndex.IsTrail(FCaretRow, S, I))
    FCaretCol = static_cast<std::int32_t>(I - 1);
  else
    FCaretCol = static_cast<std::int32_t>(I);
  UpdateSelection();
}

// ---------------------------------------------------------------- Selection

void TTextEditor::BeginSelection() {
  if (FSelecting) return;
  FSelecting = true;
  FAnchor = Caret();
  FSelStart = FAnchor;
  FSelEnd = FAnchor;
  Invalidate();
}

void TTextEditor::EndSelection() {
  if (!FSelecting) return;
  FSelecting = false;
  FSelStart = Caret();
  FSelEnd = FSelStart;
  Invalidate();
}

void TTextEditor::UpdateSelection() {
  if (!FSelecting) return;
  if (FAnchor.Row < FCaretRow || (FAnchor.Row == FCaretRow && FAnchor.Col <= FCaretCol)) {
    FSelStart = FAnchor;
    FSelEnd = Caret();
  } else {
    FSelStart = Caret();
    FSelEnd = FAnchor;
  }
}

// ---------------------------------------------------------------- Text primitives

bool TTextEditor::InsideText(TTextPos P) const {
  return P.Row >= 0 && P.Row < FLines.Count() && P.Col >= 1 &&
         P.Col <= static_cast<long long>(FLines.Get(P.Row).size()) + 1;
}

bool TTextEditor::UsableRange(TTextPos FromPos, TTextPos ToPos) const {
  return InsideText(FromPos) && InsideText(ToPos) && FromPos < ToPos;
}

void TTextEditor::InsertText(TTextPos Pos, std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));  // a text ends at its first zero byte
  if (!InsideText(Pos) || Text.empty()) return;
  Replace(Pos, Pos, Text, false);
}

void TTextEditor::InsertLines(TTextPos Pos, const TLineText& Text) {
  if (!InsideText(Pos) || Text.Lines().Count() == 0) return;
  Replace(Pos, Pos, {}, false, &Text);
}

void TTextEditor::DeleteText(TTextPos FromPos, TTextPos ToPos) {
  if (!UsableRange(FromPos, ToPos)) return;
  Replace(FromPos, ToPos, {}, false);
}

void TTextEditor::ReplaceSelection(std::string_view Text) {
  TRollback rollback(*this);
  if (UsableRange(FSelStart, FSelEnd)) {
    Replace(FSelStart, FSelEnd, Text, true);
  } else {
    EndSelection();
    InsertText(Caret(), Text);
  }
}

void TTextEditor::Replace(TTextPos From, TTextPos To, std::string_view Text, bool EndSelectionBetween,
                          const TLineText* Lines) {
  TRollback rollback(*this);
  const bool deleting = From < To;
  const bool inserting = !Text.empty() || Lines;
  const std::string_view fromLine = FLines.Get(From.Row);
  const std::string_view toLine = FLines.Get(To.Row);
  const std::string_view head = BytesBefore(fromLine, From.Col);
  const std::string_view tail = BytesFrom(toLine, To.Col);

  // 1. Everything that can fail: the undo text, the new lines, room on the stack.
  std::unique_ptr<TCommand> reinsert;
  if (deleting) {
    const int between = To.Row - From.Row - 1;
    TByteText removed;
    if (From.Row == To.Row) {
      removed = TByteText(ChunkFromText(fromLine.substr(head.size(), static_cast<size_t>(To.Col - From.Col))));
    } else if (between >= kLinesKeptAsLines) {
      removed = TByteText(LinesText(fromLine.substr(head.size()), From.Row + 1, between,
                                    BytesBefore(toLine, To.Col), "\n"));
    } else {
      removed = TByteText(JoinedText(fromLine.substr(head.size()), From.Row + 1, between,
                                     BytesBefore(toLine, To.Col)));
    }
    reinsert = std::make_unique<TInsertCommand>(From, std::move(removed));
  }

  // Undo and redo pass through the document as the deletion alone leaves it:
  // it must be one the engine can hold too.
  if (deleting && inserting) RequireLineLength(static_cast<long long>(head.size() + tail.size()));

  TTextPos end = From;  // the caret after the insertion
  // The old last line's rest ends the new last line, after `At` bytes of
  // `Cells` cells: what is known of its cells goes with it.
  struct {
    TCellIndex::TCut Cut;
    size_t At = 0;
    long long Cells = 0;
  } carry;
  auto carryRest = [&](size_t aheadBytes, long long aheadCells, std::string_view ahead) {
    bool inside = false;
    const long long cells = ExpandedLength(ahead, &inside);
    if (inside) return;  // the rest's first byte would pair with the last one ahead
    carry.Cut = FCellIndex.BeforeCut(To.Row, toLine, toLine.size() - tail.size());
    carry.At = aheadBytes + ahead.size();
    carry.Cells = aheadCells + cells;
  };
  const bool oneLine = !Lines && Text.find_first_of("\r\n") == std::string_view::npos;
  if (oneLine) {
    RequireLineLength(static_cast<long long>(head.size() + Text.size() + tail.size()));
    end.Col = static_cast<std::int32_t>(head.size() + Text.size() + 1);
  } else {
    if (Lines) {
      Lines->Lines().CopyLinesTo(FWorkLines, 0, Lines->Lines().Count());
    } else {
      // The text ends with a line break unless its last CR/LF is a trail byte.
      const char last = Text.back();
      const bool endsWithBreak = (last == '\n' || last == '\r') &&
                                 ByteType(Text, static_cast<long long>(Text.size())) != mbTrailByte;
      FWorkLines.SetText(Text);
      if (endsWithBreak) FWorkLines.Add(std::string());
    }
    const int N = FWorkLines.Count();
    RequireLineCount(static_cast<long long>(FLines.Count()) - (To.Row - From.Row) + N - 1);
    std::string first;
    std::string_view lastPiece = FWorkLines.Get(N - 1);
    if (N == 1) {
      RequireLineLength(static_cast<long long>(head.size() + lastPiece.size() + tail.size()));
      end.Col = static_cast<std::int32_t>(head.size() + lastPiece.size() + 1);
      first.reserve(WithRoom(head.size() + lastPiece.size() + tail.size()));
      first.append(head).append(lastPiece).append(tail);
      FWorkLines.Put(0, std::move(first));
    } else {
      const std::string_view firstPiece = FWorkLines.Get(0);
      RequireLineLength(static_cast<long long>(head.size() + firstPiece.size()));
      RequireLineLength(static_cast<long long>(lastPiece.size() + tail.size()));
      end = {From.Row + N - 1, static_cast<std::int32_t>(lastPiece.size() + 1)};
      // A break at either end of the text leaves that part of the old line as
      // it was: shared, not copied, when it is long (Enter in a long line).
      const bool headAlone = firstPiece.empty(), tailAlone = lastPiece.empty();
      carryRest(0, 0, lastPiece);
      // Both are built before either is put: putting one may move the other.
      std::string lastLine;
      if (!tailAlone) {
        lastLine.reserve(WithRoom(lastPiece.size() + tail.size()));
        lastLine.append(lastPiece).append(tail);
      }
      if (!headAlone) {
        first.reserve(WithRoom(head.size() + firstPiece.size()));
        first.append(head).append(firstPiece);
      }
      if (tailAlone)
        FWorkLines.PutPart(N - 1, FLines, To.Row, toLine.size() - tail.size(), tail.size());
      else
        FWorkLines.Put(N - 1, std::move(lastLine));
      if (headAlone)
        FWorkLines.PutPart(0, FLines, From.Row, 0, head.size());
      else
        FWorkLines.Put(0, std::move(first));
    }
  }
  std::unique_ptr<TCommand> remove;
  if (inserting) remove = std::make_unique<TDeleteCommand>(From, end);
  FUndoStack.Reserve(2);
  const bool inPlace = oneLine && From.Row == To.Row;
  const TCellIndex::TEdit cellEdit =
      inPlace ? FCellIndex.BeforeEdit(From.Row, fromLine, head.size(), static_cast<size_t>(To.Col - From.Col))
              : TCellIndex::TEdit{};
  // Lines joined around a long part keep the line that holds it, changed in
  // place; only the rest is copied. Readying that line moves its bytes, so
  // the views of it are not read after this.
  const bool keepTail = tail.size() > head.size();
  std::string joinedRest;
  bool joinInPlace = false;
  if (oneLine && From.Row < To.Row) {
    const TCellIndex::TCut headCells = FCellIndex.BeforeCut(From.Row, fromLine, head.size());
    if (headCells.Row >= 0) {
      carryRest(head.size(), headCells.Cells, Text);
    } else if (head.size() < 2 * TCellIndex::Span()) {
      bool inside = false;
      const long long cells = ExpandedLength(head, &inside);
      if (!inside) carryRest(head.size(), cells, Text);
    }
  }
  if (oneLine && From.Row < To.Row && std::max(head.size(), tail.size()) >= SizeTuning().InPlaceLineBytes) {
    const std::string_view before = keepTail ? head : Text, after = keepTail ? Text : tail;
    joinedRest.reserve(before.size() + after.size());
    joinedRest.append(before).append(after);
    joinInPlace = FLines.ReserveInLine(keepTail ? To.Row : From.Row, head.size() + Text.size() + tail.size());
  }

  // 2. The one change of the lines: in place when one line becomes one line.
  if (inPlace) {
    FLines.ReplaceInLine(From.Row, head.size(), static_cast<size_t>(To.Col - From.Col), Text);
  } else if (joinInPlace) {
    // The other lines leave first; the kept one then cannot fail to change.
    FWorkLines.MoveFrom(0, FLines, keepTail ? From.Row : From.Row + 1, To.Row - From.Row);
    if (keepTail)
      FLines.ReplaceInLine(From.Row, 0, toLine.size() - tail.size(), joinedRest);
    else
      FLines.ReplaceInLine(From.Row, head.size(), fromLine.size() - head.size(), joinedRest);
  } else {
    if (oneLine) {
      std::string joined;
      joined.reserve(WithRoom(head.size() + Text.size() + tail.size()));
      joined.append(head).append(Text).append(tail);
      FWorkLines.Add(std::move(joined));
    }
    FLines.Splice(From.Row, To.Row - From.Row + 1, FWorkLines, 0, FWorkLines.Count());
  }

  // 3. The caret and the history, as the two primitives leave them; nothing
  // here can fail. Cells counted before the change's start still hold.
  ++FRevision;
  if (FCellCache.Row != From.Row || FCellCache.Col > From.Col) FCellCache = {};
  if (inPlace) {
    FCellIndex.AfterEdit(cellEdit, FLines.Get(From.Row), Text.size());
  } else if (carry.Cut.Row >= 0) {
    FCellIndex.Carry(carry.Cut, From.Row, head.size(), end.Row, carry.At, carry.Cells);
  } else {
    FCellIndex.ForgetFrom(From.Row, head.size(), true);
  }
  if (deleting) CommitPrimitive(From, std::move(reinsert));
  if (EndSelectionBetween) EndSelection();
  if (inserting) CommitPrimitive(end, std::move(remove));
  FWorkLines.Clear();
}

// Lines are joined by LF: inserting the text back splits at LF as at CR LF,
// and a document of short lines takes a byte less per line to remember. The
// last break is CR LF when an LF there would be taken as the trail byte of a
// lone lead byte before it, which would lose the break.
std::shared_ptr<ByteChunk> TTextEditor::JoinedText(std::string_view FirstTail, int From, int Between,
                                                   std::string_view LastHead, std::string_view LineEnd) const {
  const std::string_view lastLine = Between > 0 ? FLines.Get(From + Between - 1) : FirstTail;
  const bool crLast = LineEnd == "\n" && LastHead.empty() && !lastLine.empty() &&
                      ByteType(lastLine, static_cast<long long>(lastLine.size())) == mbLeadByte;
  const size_t size =
      FirstTail.size() + LineEnd.size() + FLines.TextLength(From, Between, LineEnd) + LastHead.size() + crLast;
  auto text = std::make_shared<ByteChunk>(size);
  PrepareForCopy(text->Data(), size);
  char* out = text->Data();
  std::memcpy(out, FirstTail.data(), FirstTail.size());
  out += FirstTail.size();
  std::memcpy(out, LineEnd.data(), LineEnd.size());
  out += LineEnd.size();
  out = FLines.WriteText(out, From, Between, LineEnd);
  if (crLast) {
    out[-1] = '\r';
    *out++ = '\n';
  }
  if (!LastHead.empty()) std::memcpy(out, LastHead.data(), LastHead.size());
  text->SetSize(size);
  return text;
}

void TTextEditor::CommitPrimitive(TTextPos Caret, std::unique_ptr<TCommand> Reverse) {
  FCaretRow = Caret.Row;
  FCaretCol = Caret.Col;
  UpdateDisplayCol();
  Invalidate();
  PushUndo(std::move(Reverse));
}

bool TTextEditor::IsTrailByte(int Row, long long I) {
  if (Row < 0 || Row >= FLines.Count()) return false;
  return FCellIndex.IsTrail(Row, FLines.Get(Row), I);
}

std::shared_ptr<const TLineText> TTextEditor::LinesText(std::string_view FirstTail, int From, int Between,
                                                        std::string_view LastHead, std::string_view LineEnd) const {
  TStringList lines;
  lines.Add(std::string(FirstTail));
  FLines.CopyLinesTo(lines, From, Between);
  lines.Add(std::string(LastHead));
  return std::make_shared<const TLineText>(lines, LineEnd);
}

void TTextEditor::CopyToClipboard(TTextPos FromPos, TTextPos ToPos) const {
  const int between = ToPos.Row - FromPos.Row - 1;
  if (between >= kLinesKeptAsLines)
    return Clipboard().SetAsLines(LinesText(BytesFrom(FLines.Get(FromPos.Row), FromPos.Col), FromPos.Row + 1,
                                            between, BytesBefore(FLines.Get(ToPos.Row), ToPos.Col), "\r\n"));
  // Few lines: their bytes, which the clipboard writes out (a long line's
  // copy may run while the window repaints, reading only these bytes).
  std::vector<std::string_view> pieces;
  if (FromPos.Row == ToPos.Row) {
    pieces.push_back(Copy(FLines.Get(FromPos.Row), FromPos.Col, ToPos.Col - FromPos.Col));
  } else {
    pieces.push_back(BytesFrom(FLines.Get(FromPos.Row), FromPos.Col));
    for (int row = FromPos.Row + 1; row < ToPos.Row; ++row) {
      pieces.push_back("\r\n");
      pieces.push_back(FLines.Get(row));
    }
    pieces.push_back("\r\n");
    pieces.push_back(BytesBefore(FLines.Get(ToPos.Row), ToPos.Col));
  }
  Clipboard().SetAsPieces(pieces);
}

std::string TTextEditor::GetText(TTextPos FromPos, TTextPos ToPos) const {
  if (!UsableRange(FromPos, ToPos)) return {};
  if (FromPos.Row == ToPos.Row)
    return std::string(Copy(FLines.Get(FromPos.Row), FromPos.Col, ToPos.Col - FromPos.Col));
  std::string out(BytesFrom(FLines.Get(FromPos.Row), FromPos.Col));
  out.append("\r\n");
  FLines.AppendText(out, FromPos.Row + 1, ToPos.Row - FromPos.Row - 1);
  out.append(BytesBefore(FLines.Get(ToPos.Row), ToPos.Col));
  return out;
}

// ---------------------------------------------------------------- History

void TTextEditor::PushUndo(std::unique_ptr<TCommand> Cmd) {
  FUndoStack.Reserve(1);
  FUndoStack.Push(std::move(Cmd));
  if (FClearRedo) FRedoStack.Clear();
}

void TTextEditor::Undo(TShiftState) { Replay(FUndoStack, FRedoStack); }
void TTextEditor::Redo(TShiftState) { Replay(FRedoStack, FUndoStack); }

void TTextEditor::Replay(TObjectStack<TCommand>& Steps, TObjectStack<TCommand>& Reverses) {
  if (!Steps.AtLeast(1)) return;
  TRollback rollback(*this);
  Reverses.Reserve(1);
  const size_t before = FUndoStack.Count();
  FClearRedo = false;
  Steps.Peek()->Execute(*this);  // records its reverse on top of the undo stack
  FClearRedo = true;
  std::unique_ptr<TCommand> reverse;
  if (FUndoStack.Count() > before) reverse = FUndoStack.Pop();
  Steps.Pop();  // the step that ran
  if (reverse) Reverses.Push(std::move(reverse));
}

// ---------------------------------------------------------------- Clipboard

void TTextEditor::DeleteSelection(TShiftState) {
  TRollback rollback(*this);
  DeleteText(FSelStart, FSelEnd);
  EndSelection();
}

void TTextEditor::CopySelection(TShiftState) {
  TRollback rollback(*this);
  if (UsableRange(FSelStart, FSelEnd)) CopyToClipboard(FSelStart, FSelEnd);
  EndSelection();
}

void TTextEditor::CutSelection(TShiftState Shift) {
  TRollback rollback(*this);
  if (UsableRange(FSelStart, FSelEnd)) CopyToClipboard(FSelStart, FSelEnd);
  DeleteSelection(Shift);
}

void TTextEditor::PasteText(TShiftState) {
  TRollback rollback(*this);
  std::string T = Clipboard().AsText();
  T.resize(std::min(T.size(), T.find('\0')));
  if (T.empty()) return;
  ReplaceSelection(T);
}

}  // namespace dbcs
