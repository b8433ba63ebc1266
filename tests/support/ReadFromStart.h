// What the caret's columns must be, read from a line's start with no help:
// the oracle for the engine's checkpoints along long lines.
#pragma once

#include <string_view>

#include "iEditor.h"

namespace dbcs::testing {

// Display cells before col, read from the line's start.
inline TCells CellsBefore(std::string_view s, TByteCol col) {
  return ExpandedLength(s.substr(0, col.Offset().Value()));
}

// The column ApplyDisplayCol picks for displayCol, read from the line's start.
inline TByteCol ColumnFor(std::string_view s, TCells displayCol) {
  long long w = 0, i = 1, n = static_cast<long long>(s.size());
  bool trail = false;
  while (i <= n) {
    const auto ch = static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]);
    w += ch == '\t' && !trail ? TabWidth : 1;
    if (w >= displayCol) break;
    trail = !trail && IsLeadByte(ch);
    ++i;
  }
  if (i <= n && ByteType(s, i) == mbTrailByte) --i;
  return static_cast<int>(i);
}

}  // namespace dbcs::testing
