// The system clipboard as code-page text. Both operations may throw
// EClipboardException and then change nothing.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileReader.h"
#include "platform/LargeBuffer.h"
#include "platform/LineText.h"

namespace dbcs {

class TClipboard {
 public:
  virtual ~TClipboard() = default;
  // The clipboard's text in the code page, up to its first zero byte; empty when
  // it holds no text.
  virtual std::string AsText() = 0;
  // Replaces the whole clipboard content by text.
  virtual void SetAsText(std::string_view text) = 0;
  // The same for the bytes of text, which the clipboard may keep as they are
  // instead of copying them: a large copy costs the one pass that made it.
  virtual void SetAsBytes(std::shared_ptr<const ByteChunk> text) {
    SetAsText(std::string_view(text->Data(), text->Size()));
  }
  // The same for a text held as lines, which holds no zero byte: a clipboard
  // that keeps it writes its bytes only when they are asked for, so a copy
  // costs the lines' blocks, not their bytes.
  virtual void SetAsLines(std::shared_ptr<const TLineText> text) { SetAsBytes(text->Chunk()); }
  // The same for the text the pieces make back to back, written into one
  // buffer here; the pieces' bytes must not change until this returns. A
  // clipboard may write a large text in the background, showing progress.
  virtual void SetAsPieces(std::span<const std::string_view> pieces) { SetAsBytes(JoinPieces(pieces, {})); }

  // The pieces back to back in a new chunk. A large text is written slice by
  // slice, each slice's pages taken as it is written, and progress (bytes
  // written, bytes in all) told after each, from the calling thread. Reads
  // nothing but the pieces' bytes. Throws EOutOfMemory, also part-way.
  static std::shared_ptr<ByteChunk> JoinPieces(std::span<const std::string_view> pieces,
                                               const TReadProgress& progress);
};

// The clipboard the engine uses; installed by the application (or a test).
TClipboard& Clipboard();
void SetClipboard(TClipboard* clipboard);

// A clipboard inside the process, used until the application installs the real one.
class TMemoryClipboard : public TClipboard {
 public:
  std::string AsText() override {
    if (lines_) return lines_->Text();
    return text_ ? std::string(text_->Data(), text_->Size()) : std::string();
  }
  void SetAsText(std::string_view text) override { Keep(ChunkFromText(text.substr(0, text.find('\0'))), nullptr); }
  void SetAsBytes(std::shared_ptr<const ByteChunk> text) override {
    if (std::memchr(text->Data(), 0, text->Size()))
      SetAsText(std::string_view(text->Data(), text->Size()));
    else
      Keep(std::move(text), nullptr);
  }
  void SetAsLines(std::shared_ptr<const TLineText> text) override { Keep(nullptr, std::move(text)); }

 private:
  void Keep(std::shared_ptr<const ByteChunk> text, std::shared_ptr<const TLineText> lines) noexcept {
    text_ = std::move(text);
    lines_ = std::move(lines);
  }
  // One of them holds the text.
  std::shared_ptr<const ByteChunk> text_;
  std::shared_ptr<const TLineText> lines_;
};

}  // namespace dbcs
