// What the command-stream fuzz targets share: reading the input as a stream
// of values, the engine's invariants, and one decoded editor command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FakeView.h"
#include "iEditor.h"

namespace dbcs::fuzz {

// Aborts, naming the check's line, when it does not hold.
#define Check(ok) ::dbcs::fuzz::CheckAt((ok), __FILE__, __LINE__)
inline void CheckAt(bool ok, const char* file, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}

inline void CheckInvariants(const TTextEditor& ed) {
  const TStringList& lines = ed.Lines();
  Check(lines.Count() >= 1);
  Check(ed.WorkLines().Count() == 0);
  Check(ed.FCaretRow >= 0 && ed.FCaretRow < lines.Count());
  Check(ed.FCaretCol >= 1 && ed.FCaretCol <= static_cast<long long>(lines.Get(ed.FCaretRow).size()) + 1);
  if (!ed.FSelecting) Check(ed.FSelStart == ed.FSelEnd);
  Check(!(ed.FSelEnd < ed.FSelStart));
  lines.CheckInvariants();
}

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool More() const { return i_ < n_; }
  uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
  std::string Bytes(size_t max) {
    size_t len = Byte() % (max + 1);
    std::string s;
    while (len-- && More()) s.push_back(static_cast<char>(Byte()));
    return s;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

constexpr uint8_t kKeys[] = {VkBack, VkPrior, VkNext, VkEnd,    VkHome, VkLeft, VkUp, VkRight, VkDown,
                             VkDelete, 'C',    'V',    'X',      'Y',    'Z',    'A',  VkTab,   VkReturn};

// One command decoded from the input: a key-down with a shift state, a typed
// byte, new clipboard text, the wheel, a click or a paint. The command's
// arguments are read before it runs, so it can be run again.
struct Command {
  uint8_t kind = 0;
  uint8_t a = 0, b = 0;
  std::string text;

  static Command Read(Reader& in) {
    Command c;
    c.kind = in.Byte() % 8;
    switch (c.kind) {
      case 0: case 1: case 6: c.a = in.Byte(); c.b = in.Byte(); break;
      case 2: case 3: case 5: c.a = in.Byte(); break;
      case 4: c.text = in.Bytes(24); break;
      default: break;
    }
    return c;
  }

  void Run(TTextEditor& ed, TMemoryClipboard& clipboard, testing::FakePaintBox& box) const {
    switch (kind) {
      case 0:
      case 1: ed.ExecuteKey(kKeys[a % sizeof kKeys], TShiftState(b & 7)); break;
      case 2:
      case 3: ed.KeyPressed(a); break;
      case 4: clipboard.SetAsText(text); break;
      case 5: ed.ScrollLines(static_cast<int8_t>(a)); break;
      case 6: ed.MoveToPoint({a, static_cast<int8_t>(b) * 4}); break;
      case 7: {
        box.canvas.texts.clear();  // a paint replaces what was on screen
        int x, y;
        ed.Paint(box.canvas, x, y);
        break;
      }
    }
  }
};

}  // namespace dbcs::fuzz
