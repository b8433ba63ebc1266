// Selecting a found text, going to a line and selecting everything: the
// commands the window's find bar and shortcuts run, each leaving the engine as
// the keys it stands for would.
#include "iEditor.h"

namespace dbcs {

void TTextEditor::SelectRange(TTextPos From, TTextPos To) {
  if (!InsideText(From) || !InsideText(To) || To < From) return;
  TRollback rollback(*this);
  FLeadByte = 0;
  // Shift+movement: a selection begun at From, the caret moved to To.
  EndSelection();
  FCaretRow = From.Row;
  FCaretCol = From.Col;
  UpdateDisplayCol();
  BeginSelection();
  FCaretRow = To.Row;
  FCaretCol = To.Col;
  UpdateDisplayCol();
  Invalidate();
}

void TTextEditor::MoveToRow(long long Row) {
  TRollback rollback(*this);
  FLeadByte = 0;
  MoveHome(TShiftState(ssCtrl));
  EndSelection();
  SetRowClamped(Row);
  ApplyDisplayCol();  // column 1: Down keeps the display column Ctrl+Home left
  Invalidate();
}

void TTextEditor::SelectAll() {
  TRollback rollback(*this);
  FLeadByte = 0;
  MoveHome(TShiftState(ssCtrl));
  EndSelection();
  BeginSelection();
  MoveEnd(TShiftState(ssCtrl));
  UpdateSelection();
}

}  // namespace dbcs
