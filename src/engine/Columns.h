// The column rules: how a line's bytes map to display cells and where its
// characters begin. A TAB takes TabWidth cells unless it is the trail byte of
// a double-byte character; every other byte takes one; a lead byte takes the
// next byte, whatever it is, as its trail byte. Places in a line are counted
// in the units of Units.h: byte offsets, byte columns and cells.
//
// A long line is read from the summary point nearest the question (the start
// of one of its tree's pieces), so no answer reads more than a piece; a short
// line is read from its start.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Units.h"
#include "platform/StringList.h"

namespace dbcs {

constexpr int TabWidth = 4;

// The bytes of S before column Col, and from it on; Col is at most
// S.size() + 1.
inline std::string_view BytesBefore(std::string_view S, TByteCol Col) { return S.substr(0, Col.Offset().Value()); }
inline std::string_view BytesFrom(std::string_view S, TByteCol Col) { return S.substr(Col.Offset().Value()); }

// S with every TAB character replaced by TabWidth spaces; a TAB that is the trail
// byte of a double-byte character is copied unchanged.
std::string ExpandTabs(std::string_view S);
// Length of ExpandTabs(S) without building it. When EndsInside is given, it
// tells whether the last character of S is a lead byte whose trail byte lies
// beyond S.
TCells ExpandedLength(std::string_view S, bool* EndsInside = nullptr);
// For tests: bytes read so far to count display cells (by ExpandedLength and
// the rules below).
long long CellBytesRead();
void CountCellBytes(long long n);

// Display cells of the bytes before At in Line; Inside tells whether At lies
// inside a character (its last byte before At is a lead byte whose trail lies
// at At or beyond the line's end). At <= Line.Size().
struct TCellsBefore {
  TCells Cells = 0;
  bool Inside = false;
};
TCellsBefore CellsBefore(const TLineView& Line, TByteOffset At);
// Whether byte I of Line is the trail byte of a double-byte character; false
// past the line's end.
bool IsTrailAt(const TLineView& Line, TByteOffset I);
// Whether the bytes of Line from From on, read from From as a character's
// start, end with a lead byte whose trail byte is missing.
bool EndsOnLeadByte(const TLineView& Line, TByteOffset From);
// Where the caret lands when it is to stand Cells cells in: the first byte
// through which the cells reach Cells (or the line's end), stepped back to
// its character's lead byte; at most Line.Size().
TByteOffset OffsetAtCells(const TLineView& Line, TCells Cells);

}  // namespace dbcs
