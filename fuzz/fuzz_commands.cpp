// Decodes the input into a stream of editor commands (key-downs with shift
// states, typed bytes, clipboard text, undo, redo, wheel, clicks, paints) and
// checks the engine's invariants after each, then that undoing everything gives
// back the starting document and redoing everything the final one.
#include "FuzzSupport.h"

using namespace dbcs;
using namespace dbcs::fuzz;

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
    Command::Read(in).Run(ed, clipboard, box);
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
