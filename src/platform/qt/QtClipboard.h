// The system clipboard behind the engine's TClipboard, on Qt's clipboard.
// Text written here goes out twice in one offer: as plain Unicode text for other
// programs, and as the exact code-page bytes under a private type, so that bytes
// which do not decode come back unchanged when pasted into this program.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/Clipboard.h"

namespace dbcs {

class QtClipboard : public TClipboard {
 public:
  // The private type for the code page in force, e.g.
  // "application/x-dbcsedit-cp932": bytes from another code page are not taken
  // as they are but read back from the plain text.
  static QString BytesMimeType();

  // The private bytes when they are there for this code page, else the plain
  // text converted to code-page bytes; either way up to the first zero byte,
  // and empty when the clipboard holds no text. Throws EClipboardException when
  // there is no clipboard to read.
  std::string AsText() override;
  // Replaces the clipboard's content by text (up to its first zero byte). Throws
  // EClipboardException when the clipboard cannot be reached or taken over.
  void SetAsText(std::string_view text) override;
};

}  // namespace dbcs
