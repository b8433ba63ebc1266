// Decodes the input into a stream of editor commands (key-downs with shift
// states, typed bytes, clipboard text, undo, redo, wheel, clicks, paints) and
// checks the engine's invariants after each, then that undoing everything gives
// back the starting document and redoing everything the final one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/FakeView.h"
#include "iEditor.h"

namespace {

using namespace dbcs;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInvariants(const TTextEditor& ed) {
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

constexpr uint8_t kKeys[] = {8, 33, 34, 35, 36, 37, 38, 39, 40, 46, 'C', 'V', 'X', 'Y', 'Z', 'A', 9, 13};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  SetCodePage(in.Byte() & 1 ? 932 : 1252);
  TMemoryClipboard clipboard;
  SetClipboard(&clipboard);
  testing::FakePaintBox box(120, 70);
  TTextEditor ed(&box);
  // Starting document: one insertion into the empty document, the first step
  // of the history.
  ed.InsertText({0, 1}, in.Bytes(64));
  CheckInvariants(ed);

  int steps = 0;
  while (in.More() && steps++ < 400) {
    uint8_t op = in.Byte();
    switch (op % 8) {
      case 0:
      case 1: ed.ExecuteKey(kKeys[in.Byte() % sizeof kKeys], TShiftState(in.Byte() & 7)); break;
      case 2:
      case 3: ed.KeyPressed(in.Byte()); break;
      case 4: clipboard.SetAsText(in.Bytes(24)); break;
      case 5: ed.ScrollLines(static_cast<int8_t>(in.Byte())); break;
      case 6: ed.MoveToPoint({in.Byte(), static_cast<int8_t>(in.Byte()) * 4}); break;
      case 7: {
        int x, y;
        ed.Paint(box.canvas, x, y);
        break;
      }
    }
    CheckInvariants(ed);
  }
  const std::string final = ed.Lines().Text();
  size_t undone = 0;
  while (ed.UndoStack().AtLeast(1)) {
    ed.Undo({});
    ++undone;
    CheckInvariants(ed);
  }
  Check(ed.Lines().Text() == "\r\n");
  for (size_t k = 0; k < undone; ++k) ed.Redo({});
  Check(ed.Lines().Text() == final);
  SetClipboard(nullptr);
  return 0;
}
