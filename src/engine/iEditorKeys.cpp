// Key table, typed characters, caret movement, scrolling and mouse placement.
#include <algorithm>
#include <array>
#include <climits>

#include "iEditor.h"

namespace dbcs {

namespace {

// What a binding needs held besides its key.
enum TNeeds : bool { Nothing, Ctrl };

// One binding of the engine's key table: a virtual-key code, what it needs
// held, and the command it runs.
struct TKeyBinding {
  std::uint8_t Key;
  TNeeds Needs;
  TKeyCommand Command;
};

// The engine's keys; every other key runs nothing.
// clang-format off
constexpr TKeyBinding kKeyBindings[] = {
    // key       needs       command
    {VkBack,    Nothing,    &TTextEditor::BackspaceKey},
    {VkPrior,   Nothing,    &TTextEditor::PageUp},
    {VkNext,    Nothing,    &TTextEditor::PageDown},
    {VkEnd,     Nothing,    &TTextEditor::MoveEnd},
    {VkHome,    Nothing,    &TTextEditor::MoveHome},
    {VkLeft,    Nothing,    &TTextEditor::MoveLeft},
    {VkUp,      Nothing,    &TTextEditor::MoveUp},
    {VkRight,   Nothing,    &TTextEditor::MoveRight},
    {VkDown,    Nothing,    &TTextEditor::MoveDown},
    {VkDelete,  Nothing,    &TTextEditor::DeleteKey},
    {'C',       Ctrl,       &TTextEditor::CopySelection},
    {'V',       Ctrl,       &TTextEditor::PasteText},
    {'X',       Ctrl,       &TTextEditor::CutSelection},
    {'Y',       Ctrl,       &TTextEditor::Redo},
    {'Z',       Ctrl,       &TTextEditor::Undo},
};
// clang-format on

// For each key code, whether its binding needs Ctrl.
constexpr std::array<bool, 256> kNeedsCtrl = [] {
  // Starts all false. A key listed more than once takes the Needs of its last entry, because later
  // entries overwrite earlier ones.
  std::array<bool, 256> needs{};
  for (const TKeyBinding& b : kKeyBindings) needs[b.Key] = b.Needs == Ctrl;
  return needs;
}();

}  // namespace

// The table is emptied first so that any key not listed in kKeyBindings runs nothing. The file
// name is never read, so every call builds the same table.
void TTextEditor::LoadKeyTable(const std::string& /*FileName: never read*/) {
  FKeyTable.fill(nullptr);
  for (const TKeyBinding& b : kKeyBindings) FKeyTable[b.Key] = b.Command;
}

void TTextEditor::ExecuteKey(std::uint8_t Key, TShiftState Shift) {
  TRollback rollback(*this);
  TKeyCommand cmd = FKeyTable[Key];
  // A Ctrl binding pressed without Ctrl runs nothing. For example, 'C' holds CopySelection in
  // FKeyTable, but kNeedsCtrl['C'] is true, so a plain 'C' leaves cmd null.
  if (kNeedsCtrl[Key] && !Shift.Contains(ssCtrl)) cmd = nullptr;
  if (!cmd) return;
  // With Shift held, the command is bracketed by BeginSelection and UpdateSelection so the
  // movement extends the selection. Without Shift, the selection is ended after the command has
  // run.
  if (Shift.Contains(ssShift)) {
    BeginSelection();
    (this->*cmd)(Shift);
    UpdateSelection();
  } else {
    (this->*cmd)(Shift);
    EndSelection();
  }
}

void TTextEditor::KeyPressed(std::uint8_t Ch) {
  TRollback rollback(*this);
  // Only TAB (9), CR (13) and bytes of 32 or more are inserted. Every other control byte is
  // ignored.
  if (Ch == 9 || Ch == 13 || Ch >= 32) {
    InsertChar(Ch);
    EndSelection();
  }
}

void TTextEditor::InsertChar(std::uint8_t Ch) {
  TRollback rollback(*this);
  // A waiting lead byte and this byte go in together as one two-byte character. FLeadByte is
  // cleared only after ReplaceSelection returns; if it throws, the rollback keeps the lead byte.
  if (FLeadByte != 0) {
    const char text[2] = {static_cast<char>(FLeadByte), static_cast<char>(Ch)};
    ReplaceSelection(std::string_view(text, 2));
    FLeadByte = 0;
    return;
  }
  const char one = static_cast<char>(Ch);
  // A lead byte is not inserted alone. The selection is deleted now, and the byte waits in
  // FLeadByte for the next byte.
  if (ByteType(std::string_view(&one, 1), 1) == mbLeadByte) {
    DeleteSelection(TShiftState());
    FLeadByte = Ch;
  } else {
    ReplaceSelection(std::string_view(&one, 1));
  }
}

// Clamps to rows 0 through Count-1 and changes no column. The long long argument lets callers pass
// sums that would overflow int32. For example, with 10 lines, Row 12 becomes 9 and Row -3 becomes
// 0.
void TTextEditor::SetRowClamped(long long Row) {
  if (Row < 0) Row = 0;
  if (Row >= FLines.Count()) Row = FLines.Count() - 1;
  FCaretRow = static_cast<std::int32_t>(Row);
}

void TTextEditor::ScrollLines(std::int32_t Delta) {
  TRollback rollback(*this);
  EndSelection();
  // 64-bit arithmetic: a huge Delta saturates at the document's ends.
  SetRowClamped(static_cast<long long>(FCaretRow) + static_cast<long long>(Delta) * ScrollStep);
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::MoveToPoint(TPoint P) {
  TRollback rollback(*this);
  EndSelection();
  // Only the row follows the point, and the column comes from the display column. For example,
  // with LineHeight 20, Y 45 and FTopRow 100, the caret goes to row 102.
  SetRowClamped(static_cast<long long>(P.Y / LineHeight()) + FTopRow);
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::MoveUp(TShiftState) {
  TRollback rollback(*this);
  if (FCaretRow <= 0) return;
  --FCaretRow;
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::MoveDown(TShiftState) {
  TRollback rollback(*this);
  if (FCaretRow >= FLines.Count() - 1) return;
  ++FCaretRow;
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::MoveLeft(TShiftState) {
  TRollback rollback(*this);
  // PrevCharPos is 0 at column 1. The caret then wraps to the end column of the previous line, or
  // stays put on row 0.
  const TByteCol P = PrevCharPos();
  if (P > 0) {
    FCaretCol = P;
  } else if (FCaretRow > 0) {
    --FCaretRow;
    FCaretCol = ColumnAt(FLines.Length(FCaretRow));
  }
  UpdateDisplayCol();
  Invalidate();
}

void TTextEditor::MoveRight(TShiftState) {
  TRollback rollback(*this);
  // At the end column (length + 1) the caret wraps to column 1 of the next line. On the last line
  // it does not move.
  if (FCaretCol >= ColumnAt(FLines.Length(FCaretRow))) {
    if (FCaretRow < FLines.Count() - 1) {
      ++FCaretRow;
      FCaretCol = 1;
    }
  } else {
    FCaretCol = NextCharPos();
  }
  UpdateDisplayCol();
  Invalidate();
}

void TTextEditor::PageUp(TShiftState) {
  TRollback rollback(*this);
  // Moves the caret one view height (VisibleRows) and is clamped at the first line.
  SetRowClamped(static_cast<long long>(FCaretRow) - VisibleRows());
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::PageDown(TShiftState) {
  TRollback rollback(*this);
  SetRowClamped(static_cast<long long>(FCaretRow) + VisibleRows());
  ApplyDisplayCol();
  Invalidate();
}

void TTextEditor::MoveHome(TShiftState Shift) {
  TRollback rollback(*this);
  if (Shift.Contains(ssCtrl)) FCaretRow = 0;
  FCaretCol = 1;
  UpdateDisplayCol();
  Invalidate();
}

void TTextEditor::MoveEnd(TShiftState Shift) {
  TRollback rollback(*this);
  if (Shift.Contains(ssCtrl)) FCaretRow = FLines.Count() - 1;
  FCaretCol = ColumnAt(FLines.Length(FCaretRow));
  UpdateDisplayCol();
  Invalidate();
}

void TTextEditor::BackspaceKey(TShiftState) {
  TRollback rollback(*this);
  const TByteCol P = PrevCharPos();
  if (FSelecting) {
    DeleteSelection(TShiftState());
    return;
  }
  // Deletes the character before the caret. At column 1 the line is joined to the previous one by
  // deleting from that line's end column to this line's start.
  if (P > 0) {
    DeleteText({FCaretRow, P}, Caret());
  } else if (FCaretRow > 0) {
    DeleteText({FCaretRow - 1, ColumnAt(FLines.Length(FCaretRow - 1))}, {FCaretRow, 1});
  }
}

void TTextEditor::DeleteKey(TShiftState) {
  TRollback rollback(*this);
  if (FSelecting) {
    DeleteSelection(TShiftState());
    return;
  }
  // Deletes the character after the caret. At the line's end the next line is joined by deleting
  // up to its column 1; on the last line nothing happens.
  if (FCaretCol < ColumnAt(FLines.Length(FCaretRow))) {
    DeleteText(Caret(), {FCaretRow, NextCharPos()});
  } else if (FCaretRow < FLines.Count() - 1) {
    DeleteText(Caret(), {FCaretRow + 1, 1});
  }
}

}  // namespace dbcs
