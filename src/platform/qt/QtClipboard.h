// The system clipboard behind the engine's TClipboard, on Qt's clipboard.
// A copy is offered in two forms: plain text for other programs, with LF line
// ends, converted only when one asks for it; and the exact code-page bytes
// (CR LF kept) under a private type, so that bytes which do not decode come
// back unchanged when pasted into this program. Only the bytes are kept.
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clipboard.h"
#include "platform/CodePage.h"
#include "platform/FileReader.h"

class QMimeData;

namespace dbcs {

// Code-page bytes as another program asks for them: Unicode text with LF line
// ends, as a QString or (when `as` asks for bytes) UTF-8.
QVariant TextForOtherPrograms(std::string_view bytes, const CodePageInfo& codePage, QMetaType as);

class QtClipboard : public TClipboard {
 public:
  // The longest a paste waits for the program that holds the clipboard, in all.
  static constexpr std::chrono::milliseconds kAnswerBudget{2000};

  // What the latest AsText took from another program's text: Serial counts
  // the reads, Replaced the characters the code page cannot hold, each of
  // which became '?' (none when the private bytes were there).
  struct TPasteReport {
    unsigned long long Serial = 0;
    long long Replaced = 0;
  };
  static TPasteReport LastPaste();

  // Runs a paste's read of another program's text, handing it the function
  // that reports its progress (bytes received, bytes expected). The window
  // runs it in the background with the progress in its status bar; without
  // a runner the read runs in place. The read may run on any thread.
  using TPasteRunner = std::function<void(const std::function<void(const TReadProgress&)>& read)>;
  static void SetPasteRunner(TPasteRunner runner);
  // The same for writing out a large copy's bytes (SetAsPieces): the copy
  // may run on any thread, reads only its pieces, and hands its bytes to the
  // clipboard on this one after. Small copies run in place.
  using TCopyRunner = TPasteRunner;
  static void SetCopyRunner(TCopyRunner runner);
  static constexpr size_t kCopyInBackgroundBytes = size_t{4} << 20;

  // The private type for the code page in force, e.g.
  // "application/x-dbcsedit-cp932": bytes from another code page are not taken
  // as they are but read back from the plain text.
  static QString BytesMimeType();

  // The private bytes when they are there for this code page, else the plain
  // text converted to code-page bytes (LF or CR LF line ends alike); either way
  // up to the first zero byte, and empty when the clipboard holds no text. The
  // holder is asked once. Throws EClipboardException when there is no
  // clipboard to read, or its holder does not answer in time.
  std::string AsText() override;
  // Replaces the clipboard's content by text (up to its first zero byte). Throws
  // EClipboardException when the clipboard cannot be reached or taken over.
  void SetAsText(std::string_view text) override;
  // The same, keeping the bytes instead of copying them (a text with a zero
  // byte is cut there, as above).
  void SetAsBytes(std::shared_ptr<const ByteChunk> text) override;
  // The same for a text held as lines; its bytes are written out only when
  // someone asks for the clipboard's content.
  void SetAsLines(std::shared_ptr<const TLineText> text) override;
  // The same for the pieces' bytes, a large text written through the copy
  // runner; a copy that fails leaves the clipboard as it was.
  void SetAsPieces(std::span<const std::string_view> pieces) override;

 private:
  // Makes data the clipboard's content; throws as SetAsText.
  static void Offer(std::unique_ptr<QMimeData> data);
};

}  // namespace dbcs
