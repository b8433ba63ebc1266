// Shared helpers for the engine tests: an engine on a fake paint box, documents
// built from byte strings, temporary files, and a reference byte classifier.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "CaretPlacement.h"
#include "CodePageScope.h"
#include "FakeView.h"
#include "TempDir.h"
#include "iEditor.h"

namespace dbcs {
// Positions print as (row, column) in failure messages.
inline std::ostream& operator<<(std::ostream& os, const TTextPos& p) {
  return os << '(' << p.Row << ", " << p.Col << ')';
}
}  // namespace dbcs

namespace dbcs::testing {

// Lines joined the way the line store joins them: CR LF after every line.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out.append(l).append("\r\n");
  return out;
}

inline std::vector<std::string> LinesOf(const TTextEditor& ed) {
  std::vector<std::string> out;
  for (int i = 0; i < ed.LineCount(); ++i) out.emplace_back(ed.Line(i));
  return out;
}

inline TTextPos CaretOf(const TTextEditor& ed) { return {ed.FCaretRow, ed.FCaretCol}; }

// An engine on its own fake paint box. Load() gives it a document the way a file
// does: history empty, caret at (0, 1).
struct Engine {
  explicit Engine(int width = 596, int height = 340) : box(width, height), ed(&box) {}

  void Load(const std::vector<std::string>& lines) { LoadBytes(Joined(lines)); }
  void LoadBytes(std::string_view bytes) { ed.LoadFromFile(dir.Write("doc.txt", bytes)); }
  void Paint() { ed.Paint(box.canvas, caretX, caretY); }

  TempDir dir;
  FakePaintBox box;
  TTextEditor ed;
  int caretX = 0, caretY = 0;
};

// The engine is exactly as Clear leaves it, apart from what Clear keeps.
inline void ExpectClearState(const TTextEditor& ed) {
  EXPECT_EQ(ed.LineCount(), 1);
  EXPECT_EQ(ed.Line(0), "");
  EXPECT_EQ(CaretOf(ed), (TTextPos{0, 1}));
  EXPECT_EQ(ed.FDisplayCol, 1);
  EXPECT_EQ(ed.FTopRow, 0);
  EXPECT_FALSE(ed.FSelecting);
  EXPECT_EQ(ed.FSelStart, (TTextPos{0, 1}));
  EXPECT_EQ(ed.FSelEnd, (TTextPos{0, 1}));
  EXPECT_EQ(ed.UndoStack().Count(), 0u);
  EXPECT_EQ(ed.RedoStack().Count(), 0u);
  EXPECT_EQ(ed.FLeadByte, 0);
  EXPECT_EQ(ed.WorkLines().Count(), 0);
}

// Byte kinds of s by reading it from its first byte, character by character: a
// lead byte opens a two-byte character whose second byte, whatever it is, is
// the trail. A zero byte is always a single byte.
// Writes the classification of every byte of s to t (s.size() entries).
inline void ScanTypesInto(std::string_view s, TMbcsByteType* t) {
  for (size_t i = 0; i < s.size(); ++i) {
    t[i] = mbSingleByte;
    if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
      t[i] = mbLeadByte;
      if (++i < s.size()) t[i] = s[i] == '\0' ? mbSingleByte : mbTrailByte;
    }
  }
}

// Text split into lines as the line store splits it: at CR, LF or CR LF; a
// final break gives a last, empty piece.
inline std::vector<std::string> SplitAtBreaks(std::string_view text) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.emplace_back();
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

inline std::vector<TMbcsByteType> ScanTypes(std::string_view s) {
  std::vector<TMbcsByteType> t(s.size(), mbSingleByte);
  ScanTypesInto(s, t.data());
  return t;
}

// A clipboard that cannot be opened.
class FailingClipboard : public TClipboard {
 public:
  std::string AsText() override { throw EClipboardException("clipboard busy"); }
  void SetAsText(std::string_view) override { throw EClipboardException("clipboard busy"); }
};

// Installs a clipboard for one test and puts the default back afterwards.
class ScopedClipboard {
 public:
  explicit ScopedClipboard(TClipboard* c) { SetClipboard(c); }
  ~ScopedClipboard() { SetClipboard(nullptr); }
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;
};

}  // namespace dbcs::testing
