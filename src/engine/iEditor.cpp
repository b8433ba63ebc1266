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

namespace {
// Whether Text holds a CR or an LF; at memory speed, for pastes of megabytes.
bool HasLineBreak(std::string_view Text) {
  if (Text.empty()) return false;  // its data may be null, which memchr may not take
  return std::memchr(Text.data(), '\n', Text.size()) || std::memchr(Text.data(), '\r', Text.size());
}
}  // namespace

void TInsertCommand::Execute(TTextEditor& AEditor) const {
  if (FText.Lines())
    AEditor.InsertLines(FPos, *FText.Lines());
  else
    AEditor.InsertText(FPos, FText.Bytes());
}
void TDeleteCommand::Execute(TTextEditor& AEditor) const { AEditor.DeleteText(FFromPos, FToPos); }

// ---------------------------------------------------------------- State

TTextEditor::TState TTextEditor::SavedState() const {
  return {FCaretRow, FCaretCol, FDisplayCol, FTopRow, FSelStart, FSelEnd, FAnchor, FSelecting, FClearRedo, FLeadByte};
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
  FLines.Resummarize();  // read under another page than the one it opens in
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

TByteCol TTextEditor::PrevCharPos() const {
  TByteCol P = FCaretCol - 1;
  if (P > 0 && IsTrailAt(FLines.View(FCaretRow), P.Offset())) --P;
  return P;
}

TByteCol TTextEditor::NextCharPos() const {
  const TLineView S = FLines.View(FCaretRow);
  // A line is at most INT32_MAX - 2 bytes long, so the column after it fits.
  if (FCaretCol == INT32_MAX) return FCaretCol;
  TByteCol N = FCaretCol + 1;
  if (N < ColumnAt(S.Size()) && IsTrailAt(S, N.Offset())) ++N;
  return N;
}

void TTextEditor::UpdateDisplayCol() {
  const TLineView S = FLines.View(FCaretRow);
  const TByteCol col = std::clamp<TByteCol>(FCaretCol, 1, ColumnAt(S.Size()));
  FDisplayCol = CellsBefore(S, col.Offset()).Cells + 1;
  UpdateSelection();
}

void TTextEditor::ApplyDisplayCol() {
  FCaretCol = ColumnAt(OffsetAtCells(FLines.View(FCaretRow), FDisplayCol));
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
  return P.Row >= 0 && P.Row < FLines.Count() && P.Col >= 1 && P.Col <= ColumnAt(FLines.Length(P.Row));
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

  // 1. Everything that can fail: the undo text, the new lines, room on the stack.
  std::unique_ptr<TCommand> reinsert = deleting ? RemovedTextStep(From, To) : nullptr;
  const size_t head = From.Col.Offset().Value();
  const size_t tail = FLines.Length(To.Row) - To.Col.Offset().Value();
  // Undo and redo pass through the document as the deletion alone leaves it:
  // it must be one the engine can hold too.
  if (deleting && inserting) RequireLineLength(static_cast<long long>(head + tail));
  const bool withinLine = From.Row == To.Row && !Lines && !HasLineBreak(Text);
  TTextPos end = From;  // the caret after the insertion
  if (withinLine) {
    RequireLineLength(static_cast<long long>(head + Text.size() + tail));
    end.Col = ColumnAt(head + Text.size());
  } else {
    end = PrepareNewLines(From, To, Text, Lines);
  }
  std::unique_ptr<TCommand> remove;
  if (inserting) remove = std::make_unique<TDeleteCommand>(From, end);
  FUndoStack.Reserve(2);

  // 2. The one change of the lines.
  if (withinLine)
    FLines.ReplaceInLine(From.Row, head, To.Col - From.Col, Text);
  else
    FLines.Splice(From.Row, To.Row - From.Row + 1, FWorkLines, 0, FWorkLines.Count());

  // 3. The caret and the history, as the two primitives leave them; nothing
  // here can fail.
  ++FRevision;
  if (deleting) CommitPrimitive(From, std::move(reinsert));
  if (EndSelectionBetween) EndSelection();
  if (inserting) CommitPrimitive(end, std::move(remove));
  FWorkLines.Clear();
}

std::unique_ptr<TCommand> TTextEditor::RemovedTextStep(TTextPos From, TTextPos To) const {
  TByteText removed;
  if (From.Row == To.Row)
    removed = TByteText(std::shared_ptr<const ByteChunk>(
        ChunkFromText(FLines.View(From.Row).Copy(From.Col.Offset().Value(), To.Col - From.Col))));
  else if (To.Row - From.Row - 1 >= kLinesKeptAsLines)
    removed = TByteText(LinesText(From, To, "\n"));
  else
    removed = TByteText(std::shared_ptr<const ByteChunk>(JoinedText(From, To)));
  return std::make_unique<TInsertCommand>(From, std::move(removed));
}

TTextPos TTextEditor::PrepareNewLines(TTextPos From, TTextPos To, std::string_view Text, const TLineText* Lines) {
  const TLineView fromLine = FLines.View(From.Row), toLine = FLines.View(To.Row);
  const size_t head = From.Col.Offset().Value(), tailAt = To.Col.Offset().Value();
  const size_t tail = toLine.Size() - tailAt;
  // The text's lines, whole: the first gets the old first line's head, the
  // last the old last line's tail. Parts of long lines are shared, not copied.
  if (Lines) {
    Lines->Lines().CopyLinesTo(FWorkLines, 0, Lines->Lines().Count());
  } else if (!HasLineBreak(Text)) {
    FWorkLines.Add(std::string(Text));
  } else {
    // The text ends with a line break unless its last CR/LF is a trail byte.
    const char last = Text.back();
    const bool endsWithBreak =
        (last == '\n' || last == '\r') && ByteType(Text, static_cast<long long>(Text.size())) != mbTrailByte;
    FWorkLines.SetText(Text);
    if (endsWithBreak) FWorkLines.Add(std::string());
  }
  const int N = FWorkLines.Count();
  RequireLineCount(static_cast<long long>(FLines.Count()) - (To.Row - From.Row) + N - 1);
  const TLineView firstPiece = FWorkLines.View(0), lastPiece = FWorkLines.View(N - 1);
  const TTextPos end{From.Row + N - 1, ColumnAt((N == 1 ? head : 0) + lastPiece.Size())};
  // Both are built before either is put: putting one may move the other.
  TNewLine first, lastLine;
  first.Add(fromLine, 0, head);
  first.Add(firstPiece, 0, firstPiece.Size());
  if (N == 1) {
    first.Add(toLine, tailAt, tail);
    FWorkLines.Put(0, std::move(first));
    return end;
  }
  lastLine.Add(lastPiece, 0, lastPiece.Size());
  lastLine.Add(toLine, tailAt, tail);
  FWorkLines.Put(N - 1, std::move(lastLine));
  FWorkLines.Put(0, std::move(first));
  return end;
}

// Lines are joined by LF: inserting the text back splits at LF as at CR LF,
// and a document of short lines takes a byte less per line to remember. The
// last break is CR LF when an LF there would be taken as the trail byte of a
// lone lead byte before it, which would lose the break.
std::shared_ptr<ByteChunk> TTextEditor::JoinedText(TTextPos From, TTextPos To, std::string_view LineEnd) const {
  const TLineView first = FLines.View(From.Row), last = FLines.View(To.Row);
  const size_t firstFrom = From.Col.Offset().Value(), lastHead = To.Col.Offset().Value();
  const int between = To.Row - From.Row - 1;
  const TLineView beforeLast = between > 0 ? FLines.View(To.Row - 1) : first;
  const bool crLast = LineEnd == "\n" && lastHead == 0 && EndsOnLeadByte(beforeLast, between > 0 ? 0 : firstFrom);
  const size_t size = first.Size() - firstFrom + LineEnd.size() + FLines.TextLength(From.Row + 1, between, LineEnd) +
                      lastHead + crLast;
  auto text = std::make_shared<ByteChunk>(size);
  PrepareForCopy(text->Data(), size);
  char* out = first.Write(text->Data(), firstFrom, first.Size() - firstFrom);
  std::memcpy(out, LineEnd.data(), LineEnd.size());
  out += LineEnd.size();
  out = FLines.WriteText(out, From.Row + 1, between, LineEnd);
  if (crLast) {
    out[-1] = '\r';
    *out++ = '\n';
  }
  last.Write(out, 0, lastHead);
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

bool TTextEditor::IsTrailByte(int Row, TByteCol Col) {
  if (Row < 0 || Row >= FLines.Count() || Col < 1) return false;
  return IsTrailAt(FLines.View(Row), Col.Offset());
}

std::shared_ptr<const TLineText> TTextEditor::LinesText(TTextPos From, TTextPos To, std::string_view LineEnd) const {
  const TLineView first = FLines.View(From.Row), last = FLines.View(To.Row);
  TNewLine head, tail;
  head.Add(first, From.Col.Offset().Value(), first.Size());
  tail.Add(last, 0, To.Col.Offset().Value());
  TStringList lines;
  lines.Add(std::move(head));
  FLines.CopyLinesTo(lines, From.Row + 1, To.Row - From.Row - 1);
  lines.Add(std::move(tail));
  return std::make_shared<const TLineText>(lines, LineEnd);
}

void TTextEditor::CopyToClipboard(TTextPos FromPos, TTextPos ToPos) const {
  if (ToPos.Row - FromPos.Row - 1 >= kLinesKeptAsLines) return Clipboard().SetAsLines(LinesText(FromPos, ToPos, "\r\n"));
  // Few lines: views of their bytes, which the clipboard writes out (a long
  // line's copy may run while the window repaints, reading only these bytes).
  std::vector<std::string_view> pieces;
  auto add = [&](int row, size_t from, size_t n) {
    FLines.View(row).ForEachPiece(from, n, [&](std::string_view piece) {
      pieces.push_back(piece);
      return true;
    });
  };
  const size_t fromAt = FromPos.Col.Offset().Value();
  if (FromPos.Row == ToPos.Row) {
    add(FromPos.Row, fromAt, ToPos.Col - FromPos.Col);
  } else {
    add(FromPos.Row, fromAt, FLines.Length(FromPos.Row) - fromAt);
    for (int row = FromPos.Row + 1; row < ToPos.Row; ++row) {
      pieces.push_back("\r\n");
      add(row, 0, FLines.Length(row));
    }
    pieces.push_back("\r\n");
    add(ToPos.Row, 0, ToPos.Col.Offset().Value());
  }
  Clipboard().SetAsPieces(pieces);
}

std::string TTextEditor::GetText(TTextPos FromPos, TTextPos ToPos) const {
  if (!UsableRange(FromPos, ToPos)) return {};
  const TLineView first = FLines.View(FromPos.Row);
  const size_t fromAt = FromPos.Col.Offset().Value();
  if (FromPos.Row == ToPos.Row) return first.Copy(fromAt, ToPos.Col - FromPos.Col);
  std::string out = first.Copy(fromAt, first.Size() - fromAt);
  out.append("\r\n");
  FLines.AppendText(out, FromPos.Row + 1, ToPos.Row - FromPos.Row - 1);
  out.append(FLines.View(ToPos.Row).Copy(0, ToPos.Col.Offset().Value()));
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
