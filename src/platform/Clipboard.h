// The system clipboard as code-page text. Both operations may throw
// EClipboardException and then change nothing.
#pragma once

#include <string>
#include <string_view>

namespace dbcs {

class TClipboard {
 public:
  virtual ~TClipboard() = default;
  // The clipboard's text in the code page, up to its first zero byte; empty when
  // it holds no text.
  virtual std::string AsText() = 0;
  // Replaces the whole clipboard content by text.
  virtual void SetAsText(std::string_view text) = 0;
};

// The clipboard the engine uses; installed by the application (or a test).
TClipboard& Clipboard();
void SetClipboard(TClipboard* clipboard);

// A clipboard inside the process, used until the application installs the real one.
class TMemoryClipboard : public TClipboard {
 public:
  std::string AsText() override { return text_; }
  void SetAsText(std::string_view text) override {
    text_.assign(text.substr(0, text.find('\0')));
  }

 private:
  std::string text_;
};

}  // namespace dbcs
