// Everything a command may change in the engine, captured for comparison: a
// failed command must leave it exactly as it was. For small documents.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "iEditor.h"

namespace dbcs::testing {

// One field for each piece of engine state that a command may touch. The defaulted equality
// compares the whole text and both histories, not only the hash that PrintTo shows, so any changed
// byte or step makes two snapshots differ.
struct EngineSnapshot {
  std::string text;  // the lines joined by CR LF
  int lines = 0;
  // The caret is rebuilt from the engine's separate row and column fields. Anchor and selection
  // ends are copied as they stand.
  TTextPos caret, selStart, selEnd, anchor;
  std::int64_t displayCol = 0;
  std::int32_t topRow = 0;
  bool selecting = false, clearRedo = false;
  std::uint8_t leadByte = 0;
  // Filled by Steps, which gives one string per command.
  std::vector<std::string> undo, redo;  // each step described by kind, positions and text
  int workLines = 0;

  // Member-wise, in declaration order, so TTextPos and every other field type must support ==.
  friend bool operator==(const EngineSnapshot&, const EngineSnapshot&) = default;
};

// Failure messages name the state, not the whole text.
inline void PrintTo(const EngineSnapshot& s, std::ostream* os) {
  *os << s.lines << " lines of " << s.text.size() << " bytes (hash " << std::hash<std::string>()(s.text)
      << "), caret (" << s.caret.Row << ", " << s.caret.Col << "), display column " << s.displayCol
      << ", selection (" << s.selStart.Row << ", " << s.selStart.Col << ")-(" << s.selEnd.Row << ", "
      << s.selEnd.Col << (s.selecting ? ") selecting" : ")") << ", top row " << s.topRow << ", lead byte "
      << int{s.leadByte} << ", " << s.undo.size() << " undo and " << s.redo.size() << " redo steps"
      << (s.undo.empty() ? "" : ", top: " + s.undo.back().substr(0, 40)) << ", " << s.workLines
      << " work lines";
}

// Tries the three command kinds in turn. Any other kind becomes "?", so two unknown commands
// describe alike. For example, an insert of "ab" at row 0, column 3 reads "insert 0:3 ab".
inline std::string Describe(const TCommand* c) {
  if (const auto* i = dynamic_cast<const TInsertCommand*>(c))
    return "insert " + std::to_string(i->FPos.Row) + ":" + std::to_string(i->FPos.Col.Value()) + " " +
           i->FText.Text();
  // A delete records only its range and no text.
  if (const auto* d = dynamic_cast<const TDeleteCommand*>(c))
    return "delete " + std::to_string(d->FFromPos.Row) + ":" + std::to_string(d->FFromPos.Col.Value()) + "-" +
           std::to_string(d->FToPos.Row) + ":" + std::to_string(d->FToPos.Col.Value());
  // A replace records its range and its new text.
  if (const auto* r = dynamic_cast<const TReplaceCommand*>(c))
    return "replace " + std::to_string(r->FFromPos.Row) + ":" + std::to_string(r->FFromPos.Col.Value()) + "-" +
           std::to_string(r->FToPos.Row) + ":" + std::to_string(r->FToPos.Col.Value()) + " " + r->FText.Text();
  return "?";
}

// The stack's steps, bottom first.
inline std::vector<std::string> Steps(const TObjectStack<TCommand>& s) {
  std::vector<std::string> out;
  s.ForEach([&](const TCommand& c) { out.push_back(Describe(&c)); });
  return out;
}

// Reads the engine's fields directly and changes nothing, so it can be taken before and after a
// command.
inline EngineSnapshot Snapshot(const TTextEditor& ed) {
  EngineSnapshot s;
  s.text = ed.Lines().Text();
  s.lines = ed.LineCount();
  s.caret = {ed.FCaretRow, ed.FCaretCol};
  s.selStart = ed.FSelStart;
  s.selEnd = ed.FSelEnd;
  s.anchor = ed.FAnchor;
  s.displayCol = ed.FDisplayCol.Value();
  s.topRow = ed.FTopRow;
  s.selecting = ed.FSelecting;
  s.clearRedo = ed.FClearRedo;
  s.leadByte = ed.FLeadByte;
  // Both stacks are described, so a failed command must leave history and redo intact.
  s.undo = Steps(ed.UndoStack());
  s.redo = Steps(ed.RedoStack());
  // Zero after a command means no work lines were left behind.
  s.workLines = ed.WorkLines().Count();
  return s;
}

}  // namespace dbcs::testing
