#include "platform/Clipboard.h"

namespace dbcs {
namespace {
TMemoryClipboard g_memory;
TClipboard* g_clipboard = &g_memory;
}  // namespace

TClipboard& Clipboard() { return *g_clipboard; }
void SetClipboard(TClipboard* clipboard) { g_clipboard = clipboard ? clipboard : &g_memory; }

}  // namespace dbcs
