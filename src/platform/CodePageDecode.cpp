#include "platform/CodePageDecode.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace dbcs {
namespace {

// Decodes one character's bytes alone (no state carried over from a neighbour);
// U+0000 when they are not exactly one BMP character.
char16_t DecodeOne(const Iconv& cd, const unsigned char* bytes, size_t count) {
  iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
  char32_t out[4];
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  char* op = reinterpret_cast<char*>(out);
  size_t inLeft = count, outLeft = sizeof out;
  if (iconv(cd.Get(), &in, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return 0;
  if (iconv(cd.Get(), nullptr, nullptr, &op, &outLeft) == static_cast<size_t>(-1)) return 0;
  if (sizeof out - outLeft != sizeof(char32_t) || out[0] > 0xFFFF) return 0;
  return static_cast<char16_t>(out[0]);
}

// A half-width mark that no byte of the page decodes to, so it is never
// mistaken for a character of the text.
char16_t HalfMarkFor(const DecodeTable& table) {
  for (char16_t mark : {u'\uFF65', u'\u00BF'}) {
    const bool used = std::find(table.single.begin(), table.single.end(), mark) != table.single.end() ||
                      std::find(table.pair.begin(), table.pair.end(), mark) != table.pair.end();
    if (!used) return mark;
  }
  return u'\uFF65';
}

std::unique_ptr<DecodeTable> BuildDecodeTable(const CodePageInfo& cp) {
  auto table = std::make_unique<DecodeTable>();
  table->single.fill(kReplacementCharacter);
  table->single[0] = 0;
  Iconv cd("UTF-32LE", cp.IconvName());
  for (unsigned b = 1; b < 0x80; ++b) table->single[b] = static_cast<char16_t>(b);  // without iconv too
  if (!cd.Valid()) return table;
  for (unsigned b = 0x80; b < 256; ++b) {
    if (cp.Lead[b]) continue;
    const unsigned char one = static_cast<unsigned char>(b);
    if (char16_t u = DecodeOne(cd, &one, 1)) table->single[b] = u;
  }
  if (cp.DoubleByte) {
    table->pair.assign(65536, 0);
    for (unsigned lead = 0; lead < 256; ++lead) {
      if (!cp.Lead[lead]) continue;
      for (unsigned trail = 1; trail < 256; ++trail) {
        const unsigned char two[2] = {static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)};
        table->pair[lead << 8 | trail] = DecodeOne(cd, two, 2);
      }
    }
  }
  table->halfMark = HalfMarkFor(*table);
  return table;
}

}  // namespace

const DecodeTable& DecodeTableFor(const CodePageInfo& cp) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<DecodeTable>> tables;
  std::lock_guard lock(mutex);
  auto& slot = tables[cp.Number];
  if (!slot) slot = BuildDecodeTable(cp);
  return *slot;
}


}  // namespace dbcs
