// Runs a stream of editor commands, as fuzz_commands does, under small line
// limits, and fails the k-th allocation of each command (and, when the input
// says so, every one after it) for k = 1, 2, ... until the command completes.
// After each failed attempt the engine must equal a snapshot taken before the
// command and keep its invariants; at the end, undoing everything must give
// back the empty document the stream started from.
#include <new>

#include "EngineSnapshot.h"
#include "FuzzSupport.h"
#include "platform/AllocationFaults.h"

using namespace dbcs;
using namespace dbcs::fuzz;

namespace {

// Runs the command with the k-th allocation failing; true when it completed.
bool Attempt(const Command& c, long long k, bool sticky, TTextEditor& ed, TMemoryClipboard& clipboard,
             testing::FakePaintBox& box, bool& limited) {
  faults::Arm(k, sticky);
  bool done = true;
  try {
    c.Run(ed, clipboard, box);
  } catch (const std::bad_alloc&) {
    done = false;
  } catch (const EOutOfMemory&) {
    done = false;
  }
  limited = !done && !faults::Fired();  // failed with no allocation failing: a limit
  faults::Disarm();
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t setup = in.Byte();
  SetCodePage(setup & 1 ? 932 : 1252);
  const bool sticky = setup & 2;
  TMemoryClipboard clipboard;
  SetClipboard(&clipboard);
  testing::FakePaintBox box(120, 70);
  TTextEditor ed(&box);
  ed.InsertText({0, 1}, in.Bytes(64));
  SetLineLimitsForTesting({24 + in.Byte() % 64, 4 + in.Byte() % 32});
  CheckInvariants(ed);

  int steps = 0;
  while (in.More() && steps++ < 200) {
    const Command c = Command::Read(in);
    const testing::EngineSnapshot before = testing::Snapshot(ed);
    for (long long k = 1;; ++k) {
      bool limited = false;
      if (Attempt(c, k, sticky, ed, clipboard, box, limited)) break;
      Check(testing::Snapshot(ed) == before);
      CheckInvariants(ed);
      if (limited || k > 100000) break;
    }
    CheckInvariants(ed);
  }
  SetLineLimitsForTesting({0, 0});
  while (ed.UndoStack().AtLeast(1)) {
    ed.Undo({});
    CheckInvariants(ed);
  }
  Check(ed.Lines().Text() == "\r\n");
  SetClipboard(nullptr);
  return 0;
}
