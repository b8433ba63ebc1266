// Puts an engine's caret where a test or a benchmark wants it, as a click or
// a jump leaves it: on the first byte of a character, with the display column
// that goes with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "iEditor.h"
#include "platform/CodePage.h"

namespace dbcs::testing {

// Puts the caret on line Row at byte column Col (1-based); a column on a
// trail byte steps back to its lead byte. The selection is left as it is.
inline void PlaceCaret(TTextEditor& ed, int row, TByteCol col) {
  if (ed.IsTrailByte(row, col)) --col;
  ed.FCaretRow = row;
  ed.FCaretCol = col;
  ed.UpdateDisplayCol();
}

}  // namespace dbcs::testing
