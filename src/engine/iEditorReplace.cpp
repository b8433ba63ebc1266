// A replacement made and undone as one step, for callers that name a range and
// its new text at once (a screen reader's edits).
#include <memory>

#include "iEditor.h"

namespace dbcs {

void TReplaceCommand::Execute(TTextEditor& AEditor) const { AEditor.ReplaceText(FFromPos, FToPos, FText.Text()); }

void TTextEditor::ReplaceText(TTextPos FromPos, TTextPos ToPos, std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));  // as InsertText: a text ends at its first zero byte
  if (!(FromPos < ToPos) || Text.empty()) {
    if (FromPos < ToPos)
      DeleteText(FromPos, ToPos);
    else if (FromPos == ToPos)
      InsertText(FromPos, Text);
    return;
  }
  if (!UsableRange(FromPos, ToPos)) return;
  auto step = std::make_unique<TReplaceCommand>();
  Replace(FromPos, ToPos, Text, false);
  // Replace recorded the deletion's reverse, then the insertion's on top: the
  // one step undoes both. Pushing after two pops needs no memory.
  const std::unique_ptr<TCommand> removeNew = FUndoStack.Pop();
  const std::unique_ptr<TCommand> putBackOld = FUndoStack.Pop();
  const auto& remove = static_cast<const TDeleteCommand&>(*removeNew);
  step->FFromPos = remove.FFromPos;
  step->FToPos = remove.FToPos;
  step->FText = static_cast<const TInsertCommand&>(*putBackOld).FText;
  FUndoStack.Push(std::move(step));
}

}  // namespace dbcs
