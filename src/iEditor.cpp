// Document state, caret columns, selection, text primitives, history, clipboard.
#include "iEditor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/System.h"

namespace dbcs {

// Reading ExpandTabs, ExpandedLength and ByteType below, a byte that follows a lead byte is a
// trail byte even when its value is a TAB, CR or LF.
TTextEditor* Editor = nullptr;

// Copies S and replaces each TAB that is not a trail byte with TabWidth spaces. A lead byte copies
// the next byte without looking at it. The result is exactly ExpandedLength(S) bytes long, so the
// reserve is exact. With TabWidth 4, "a\tb" becomes 6 bytes.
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

// Returns the byte count plus TabWidth - 1 for each counted TAB. With n 5, two TABs and TabWidth
// 4, that is 5 + 2 * 3 = 11. In a single-byte code page every TAB counts. In a double-byte page
// the byte after a lead byte is skipped. EndsInside reports whether S's last byte is a lead byte
// whose trail lies beyond S.
long long ExpandedLength(std::string_view S, bool* EndsInside) {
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

// Each command replays its operation through InsertText or DeleteText, and these push the opposite
// command through PushUndo.
void TInsertCommand::Execute(TTextEditor& AEditor) const { AEditor.InsertText(FPos, FText.View()); }
void TDeleteCommand::Execute(TTextEditor& AEditor) const { AEditor.DeleteText(FFromPos, FToPos); }

// ---------------------------------------------------------------- State

TTextEditor::TTextEditor(TPaintBox* APaintBox) : FPaintBox(APaintBox) {
  // While FClearRedo is true, every edit made outside Undo and Redo empties the redo stack.
  FClearRedo = true;
  // Leaves one empty line and the caret at column 1. Columns are 1-based, and len + 1 is the
  // end-of-line position.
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
  FLines.Clear();
  FLines.Add(std::string());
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
}

void TTextEditor::LoadFromFile(const std::string& FileName) {
  Clear();
  FLines.LoadFromFile(FileName);
  // An empty file still yields one line, so row 0 always exists for the caret.
  if (FLines.Count() == 0) FLines.Add(std::string());
}

void TTextEditor::Invalidate() {
  if (FPaintBox) FPaintBox->Invalidate();
}

// ---------------------------------------------------------------- Caret columns

int TTextEditor::PrevCharPos() const {
  std::string_view S = FLines.Get(FCaretRow);
  int P = FCaretCol - 1;
  if (P > 0 && ByteType(S, P) == mbTrailByte) --P;
  return P;
}

// Returns the column one character right, skipping a trail byte. At the line end it returns len +
// 2 unchecked.
int TTextEditor::NextCharPos() const {
  std::string_view S = FLines.Get(FCaretRow);
  int N = FCaretCol + 1;
  if (N <= static_cast<long long>(S.size()) && ByteType(S, N) == mbTrailByte) ++N;
  return N;
}

// Converts the byte column into a 1-based display column. When FCellCache is for the same row, it
// counts on from the cached boundary, or back from it when the caret is earlier and on a boundary.
// Otherwise it counts from the line start.
void TTextEditor::UpdateDisplayCol() {
  std::string_view S = FLines.Get(FCaretRow);
  const long long len = static_cast<long long>(S.size());
  // A caret past the end counts as column len + 1.
  const long long col = std::clamp<long long>(FCaretCol, 1, len + 1);
  const TCellCache& known = FCellCache;
  long long cells;
  bool inside = false;  // the caret stands on a trail byte
  if (known.Row == FCaretRow && known.Col <= col) {
    // Counting on from a known character boundary gives the same cells.
    cells = known.Cells + ExpandedLength(S.substr(static_cast<size_t>(known.Col - 1),
                                                   static_cast<size_t>(col - known.Col)), &inside);
  } else if (known.Row == FCaretRow && (col > len || ByteType(S, col) != mbTrailByte)) {
    // Example: cache at column 10 with 13 cells and caret at column 6. If bytes 6..9 expand to 4
    // cells, then cells is 9 and FDisplayCol is 10. This path is taken only when col starts a
    // character.
    cells = known.Cells - ExpandedLength(S.substr(static_cast<size_t>(col - 1),
                                                   static_cast<size_t>(known.Col - col)));
  } else {
    cells = ExpandedLength(S.substr(0, static_cast<size_t>(col - 1)), &inside);
  }
  // A column inside the line that falls on a trail byte is not a character boundary, so it is
  // never cached.
  if (inside && col <= len)
    FCellCache = {};
  else
    FCellCache = {FCaretRow, static_cast<std::int32_t>(col), cells};
  // The clamp keeps the result within int32 when very long lines expand past it.
  FDisplayCol = static_cast<std::int32_t>(std::min<long long>(cells + 1, INT32_MAX));
  UpdateSelection();
}

// The inverse of UpdateDisplayCol: sums cells byte by byte until they reach FDisplayCol, then puts
// the caret on that byte. Past the end it gives n + 1. Example: with TabWidth 4, line "\tx" and
// FDisplayCol 3, the TAB reaches 4 cells at once, so the caret goes to column 1.
void TTextEditor::ApplyDisplayCol() {
  std::string_view S = FLines.Get(FCaretRow);
  long long W = 0, I = 1, n = static_cast<long long>(S.size());
  // Cells are counted as ExpandTabs counts them: a TAB that is the trail byte of
  // a double-byte character is one cell, so UpdateDisplayCol and this agree.
  bool trail = false;
  while (I <= n) {
    const auto ch = static_cast<unsigned char>(S[static_cast<size_t>(I - 1)]);
    W += ch == '\t' && !trail ? TabWidth : 1;
    if (W >= FDisplayCol) break;
    // Only a lead byte that is not itself a trail marks the next byte as a trail. A zero byte
    // never leads.
    trail = !trail && ch != 0 && IsLeadByte(ch);
    ++I;
  }
  // Landing on a trail byte moves the caret to its lead, keeping it on a character boundary.
  if (I <= n && ByteType(S, I) == mbTrailByte)
    FCaretCol = static_cast<std::int32_t>(I - 1);
  else
    FCaretCol = static_cast<std::int32_t>(I);
  UpdateSelection();
}

// ---------------------------------------------------------------- Selection

void TTextEditor::BeginSelection() {
  // Repeated calls while selecting keep the first anchor.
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
  // Keeps FSelStart at or before FSelEnd in text order, whichever side of the anchor the caret is
  // on.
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
  // An empty or reversed range fails, so DeleteText and GetText do nothing for it.
  return InsideText(FromPos) && InsideText(ToPos) && FromPos < ToPos;
}

// Splices Text in at Pos and leaves the caret just after it. Pushes a TDeleteCommand over
// Pos..caret, which undoes the insertion.
void TTextEditor::InsertText(TTextPos Pos, std::string_view Text) {
  // When Text holds no zero byte, find gives npos and substr keeps the whole text.
  Text = Text.substr(0, Text.find('\0'));  // a text ends at its first zero byte
  if (!InsideText(Pos) || Text.empty()) return;
  FCellCache = {};
  // The text ends with a line break unless its last CR/LF is a trail byte.
  char last = Text.back();
  bool endsWithBreak = (last == '\n' || last == '\r') &&
                       ByteType(Text, static_cast<long long>(Text.size())) != mbTrailByte;
  std::string_view L = FLines.Get(Pos.Row);
  std::string_view head = L.substr(0, static_cast<size_t>(Pos.Col - 1));
  std::string_view tailView = L.substr(static_cast<size_t>(Pos.Col - 1));

  if (Text.find_first_of("\r\n") == std::string_view::npos) {
    // One line: nothing to split.
    std::string line;
    line.reserve(L.size() + Text.size());
    line.append(head).append(Text).append(tailView);
    // Example: Pos.Col 3 plus "ab" puts the caret at column 5.
    long long col = static_cast<long long>(Pos.Col) + static_cast<long long>(Text.size());
    FLines.Put(Pos.Row, std::move(line));
    FCaretRow = Pos.Row;
    FCaretCol = static_cast<std::int32_t>(std::min<long long>(col, INT32_MAX));
  } else {
    FWorkLines.SetText(Text);
    // An empty last line after a closing break carries the old tail onto a line of its own.
    if (endsWithBreak) FWorkLines.Add(std::string());
    int N = FWorkLines.Count();
    // FLines.Put replaces the string that L views, so the tail must be copied first.
    std::string tail(tailView);  // L is about to change
    std::string first;
    first.reserve(head.size() + FWorkLines.Get(0).size());
    first.append(head).append(FWorkLines.Get(0));
    if (N == 1) {
      long long col = static_cast<long long>(first.size()) + 1;
      first.append(tail);
      FLines.Put(Pos.Row, std::move(first));
      FCaretRow = Pos.Row;
      FCaretCol = static_cast<std::int32_t>(col);
    } else {
      std::string lastLine(FWorkLines.Get(N - 1));
      // The caret lands after the last inserted line's own text, before the old tail.
      long long col = static_cast<long long>(lastLine.size()) + 1;
      lastLine.append(tail);
      FWorkLines.Put(N - 1, std::move(lastLine));
      FLines.Put(Pos.Row, std::move(first));
      FLines.MoveFrom(Pos.Row + 1, FWorkLines, 1, N - 1);
      FCaretRow = Pos.Row + N - 1;
      FCaretCol = static_cast<std::int32_t>(col);
    }
  }
  UpdateDisplayCol();
  Invalidate();
  // Pushed after the caret moves, because Caret() is the end of the range that undo deletes.
  PushUndo(std::make_unique<TDeleteCommand>(Pos, Caret()));
  FWorkLines.Clear();
}

// Removes [FromPos, ToPos), keeps the removed bytes and puts the caret at FromPos. Pushes a
// TInsertCommand that restores them there.
void TTextEditor::DeleteText(TTextPos FromPos, TTextPos ToPos) {
  if (!UsableRange(FromPos, ToPos)) return;
  FCellCache = {};
  std::shared_ptr<ByteChunk> removed;
  if (FromPos.Row == ToPos.Row) {
    std::string line(FLines.Get(FromPos.Row));
    const auto at = static_cast<size_t>(FromPos.Col - 1);
    const auto count = static_cast<size_t>(ToPos.Col - FromPos.Col);
    removed = ChunkFromText(std::string_view(line).substr(at, count));
    line.erase(at, count);
    FLines.Put(FromPos.Row, std::move(line));
  } else {
    const int F = FromPos.Row, T = ToPos.Row;
    std::string_view fromLine = FLines.Get(F);
    std::string_view toLine = FLines.Get(T);
    std::string_view toHead = toLine.substr(0, static_cast<size_t>(ToPos.Col - 1));
    std::string joined;
    joined.reserve(static_cast<size_t>(FromPos.Col - 1) + toLine.size() - toHead.size());
    joined.append(fromLine.substr(0, static_cast<size_t>(FromPos.Col - 1)))
        .append(toLine.substr(static_cast<size_t>(ToPos.Col - 1)));
    // The removed text: the from-line's tail, the whole lines between, then the
    // to-line's head, lines joined by CR LF.
    FWorkLines.Clear();
    FWorkLines.Add(std::string(fromLine.substr(static_cast<size_t>(FromPos.Col - 1))));
    FWorkLines.MoveFrom(1, FLines, F + 1, T - F - 1);
    const int toRow = F + 1;  // line T has moved up to here
    // Line T is re-read at its new row, because the views taken before MoveFrom may no longer be
    // valid.
    const std::string_view head = FLines.Get(toRow).substr(0, static_cast<size_t>(ToPos.Col - 1));
    const size_t bodyLength = FWorkLines.TextLength(0, FWorkLines.Count());
    removed = std::make_shared<ByteChunk>(bodyLength + head.size());
    char* end = FWorkLines.WriteText(removed->Data(), 0, FWorkLines.Count());
    if (!head.empty()) std::memcpy(end, head.data(), head.size());
    // The size is set after the bytes are written.
    removed->SetSize(bodyLength + head.size());
    FLines.Put(F, std::move(joined));
    // Line T's tail is already part of joined, so its remaining row goes.
    FLines.Delete(toRow);
    FWorkLines.Clear();
  }
  FCaretRow = FromPos.Row;
  FCaretCol = FromPos.Col;
  UpdateDisplayCol();
  Invalidate();
  PushUndo(std::make_unique<TInsertCommand>(Caret(), TByteText(std::move(removed))));
}

// Lines are joined by CR LF. An unusable range gives an empty string.
std::string TTextEditor::GetText(TTextPos FromPos, TTextPos ToPos) const {
  if (!UsableRange(FromPos, ToPos)) return {};
  if (FromPos.Row == ToPos.Row)
    return std::string(Copy(FLines.Get(FromPos.Row), FromPos.Col, ToPos.Col - FromPos.Col));
  std::string out(FLines.Get(FromPos.Row).substr(static_cast<size_t>(FromPos.Col - 1)));
  out.append("\r\n");
  FLines.AppendText(out, FromPos.Row + 1, ToPos.Row - FromPos.Row - 1);
  out.append(FLines.Get(ToPos.Row).substr(0, static_cast<size_t>(ToPos.Col - 1)));
  return out;
}

// ---------------------------------------------------------------- History

void TTextEditor::PushUndo(std::unique_ptr<TCommand> Cmd) {
  FUndoStack.Push(std::move(Cmd));
  // Undo and Redo clear FClearRedo around their Execute, so the inverse they push keeps the redo
  // history.
  if (FClearRedo) FRedoStack.Clear();
}

void TTextEditor::Undo(TShiftState) {
  // Pops a command and runs it. The inverse that Execute pushes onto the undo stack is then moved
  // to the redo stack.
  if (!FUndoStack.AtLeast(1)) return;
  std::unique_ptr<TCommand> C = FUndoStack.Pop();
  FClearRedo = false;
  struct Restore {
    bool& flag;
    // Restores FClearRedo even when Execute throws.
    ~Restore() { flag = true; }
  } restore{FClearRedo};
  size_t before = FUndoStack.Count();
  C->Execute(*this);
  FClearRedo = true;
  C.reset();
  // A command whose range is rejected pushes nothing, and then nothing goes to redo.
  if (FUndoStack.Count() > before) FRedoStack.Push(FUndoStack.Pop());
}

void TTextEditor::Redo(TShiftState) {
  if (!FRedoStack.AtLeast(1)) return;
  std::unique_ptr<TCommand> C = FRedoStack.Pop();
  FClearRedo = false;
  struct Restore {
    bool& flag;
    ~Restore() { flag = true; }
  } restore{FClearRedo};
  // The inverse goes onto the undo stack, and the remaining redo entries survive because
  // FClearRedo is false.
  C->Execute(*this);
}

// ---------------------------------------------------------------- Clipboard

void TTextEditor::DeleteSelection(TShiftState) {
  // With no selection, start equals end and DeleteText rejects the range, so only the collapse
  // happens.
  DeleteText(FSelStart, FSelEnd);
  EndSelection();
}

void TTextEditor::CopySelection(TShiftState) {
  std::string T = GetText(FSelStart, FSelEnd);
  // An empty selection leaves the clipboard as it was.
  if (!T.empty()) Clipboard().SetAsText(T);
  EndSelection();
}

void TTextEditor::CutSelection(TShiftState Shift) {
  std::string T = GetText(FSelStart, FSelEnd);
  if (!T.empty()) Clipboard().SetAsText(T);
  DeleteSelection(Shift);
}

void TTextEditor::PasteText(TShiftState Shift) {
  std::string T = Clipboard().AsText();
  // find gives npos when there is no zero byte, so min keeps the full size.
  T.resize(std::min(T.size(), T.find('\0')));
  if (T.empty()) return;
  // Pasted text replaces any selection.
  DeleteSelection(Shift);
  InsertText(Caret(), T);
}

}  // namespace dbcs
