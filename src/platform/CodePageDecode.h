// What each byte and each lead-trail pair of a code page decodes to, asked of
// iconv once per page and kept. Toolkit-free, so that both the drawing and the
// code-page guess read the same tables.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <vector>

#include "platform/CodePage.h"

namespace dbcs {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// One iconv handle; closed with its owner.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Built by asking iconv once per byte and pair, so the split always follows
// the engine's lead-byte table even where iconv's own reading would differ.
struct DecodeTable {
  std::array<char16_t, 256> single{};  // U+FFFD where the byte does not decode alone
  std::vector<char16_t> pair;          // [lead << 8 | trail]; 0 where it does not decode
  char16_t halfMark = 0xFF65;          // shown for a single byte that does not decode
};

// The table of a code page, built the first time it is asked for; safe from
// any thread. The reference stays valid for the program's life.
const DecodeTable& DecodeTableFor(const CodePageInfo& cp);

}  // namespace dbcs
