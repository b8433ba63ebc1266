#include "platform/qt/CodePageText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageDecode.h"

namespace dbcs {
namespace {

// What each BMP character encodes to in one code page, asked of iconv one block
// of 256 characters at a time, the first time a character of the block is met.
// (Asking iconv to convert whole texts costs far more where many characters
// have no form.) None of the code pages holds a character beyond the BMP.
class EncodeTable {
 public:
  explicit EncodeTable(const CodePageInfo& cp) : cd_(cp.IconvName(), "UTF-32LE") {}

  // Appends c's bytes to out; false, appending nothing, where it has none.
  bool TryAppend(char16_t c, std::string& out) {
    const Entry e = Lookup(c);
    if (e.length == 0) return false;
    out.append(reinterpret_cast<const char*>(e.bytes), e.length);
    return true;
  }

 private:
  struct Entry {
    std::uint8_t length = 0;  // 0: no form
    std::uint8_t bytes[3] = {};
  };
  using Block = std::array<Entry, 256>;

  Entry Lookup(char16_t c) {
    std::unique_ptr<Block>& block = blocks_[c >> 8];
    if (!block) block = Build(c & 0xFF00);
    return (*block)[c & 0xFF];
  }

  std::unique_ptr<Block> Build(char16_t first) {
    auto block = std::make_unique<Block>();
    for (unsigned i = 0; i < 256; ++i) {
      const char32_t c = first + i;
      if (c == 0 || (c >= 0xD800 && c < 0xE000)) continue;  // no zero byte; surrogates
      if (c < 0x80 && !cd_.Valid()) {  // ASCII even without iconv
        (*block)[i] = {1, {static_cast<std::uint8_t>(c)}};
        continue;
      }
      if (!cd_.Valid()) continue;
      iconv(cd_.Get(), nullptr, nullptr, nullptr, nullptr);
      char* in = reinterpret_cast<char*>(const_cast<char32_t*>(&c));
      size_t inLeft = sizeof c;
      Entry e;
      char* op = reinterpret_cast<char*>(e.bytes);
      size_t outLeft = sizeof e.bytes;
      if (iconv(cd_.Get(), &in, &inLeft, &op, &outLeft) == static_cast<size_t>(-1) ||
          iconv(cd_.Get(), nullptr, nullptr, &op, &outLeft) == static_cast<size_t>(-1))
        continue;
      e.length = static_cast<std::uint8_t>(sizeof e.bytes - outLeft);
      (*block)[i] = e;
    }
    return block;
  }

  Iconv cd_;
  std::array<std::unique_ptr<Block>, 256> blocks_;
};

EncodeTable& EncodeTableFor(const CodePageInfo& cp, std::unique_lock<std::mutex>& lock) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<EncodeTable>> tables;
  lock = std::unique_lock(mutex);
  auto& slot = tables[cp.Number];
  if (!slot) slot = std::make_unique<EncodeTable>(cp);
  return *slot;
}

bool IsDrawable(char16_t u) { return u >= 0x20 && QChar::isPrint(char32_t{u}); }

// The decoding ToUnicode, DisplayText and ReadableText are; for display,
// every byte that is not a character of its own shows as the page's half-width
// mark (TAB too, unless it is to be kept).
QString Decode(std::string_view Bytes, const CodePageInfo& cp, bool forDisplay, bool keepTab = false) {
  const DecodeTable& table = DecodeTableFor(cp);
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  const size_t n = Bytes.size();
  // Every character gives at most one UTF-16 unit per byte.
  QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* o = begin;
  const char16_t loneByte = forDisplay ? table.halfMark : kReplacementCharacter;
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (!cp.Lead[b]) {
      const char16_t u = table.single[b];
      // Controls (C0 and C1), undefined bytes and characters with no glyph of
      // their own (format marks) would draw as nothing or as a box.
      const bool mark = u == kReplacementCharacter || (keepTab && u == u'\t' ? false : !IsDrawable(u));
      *o++ = forDisplay && mark ? loneByte : u;
      ++i;
    } else if (i + 1 < n && p[i + 1] != 0) {
      const char16_t u = table.pair[b << 8 | p[i + 1]];
      // One full-width glyph for a whole character that does not decode, and
      // for a user-defined one, which no face has.
      if (u && !(forDisplay && u >= 0xE000 && u < 0xF900)) *o++ = u;
      else *o++ = forDisplay ? kUndecodableCharacterMark : kReplacementCharacter;
      i += 2;
    } else {
      *o++ = loneByte;  // a lead byte with no trail byte
      ++i;
    }
  }
  out.truncate(static_cast<qsizetype>(o - begin));
  return out;
}

}  // namespace

QString ToUnicode(std::string_view Bytes) { return Decode(Bytes, ActiveCodePage(), false); }

QString ToUnicode(std::string_view Bytes, const CodePageInfo& CodePage) { return Decode(Bytes, CodePage, false); }

QString DisplayText(std::string_view Bytes) { return Decode(Bytes, ActiveCodePage(), true); }

QString ReadableText(std::string_view Bytes) { return Decode(Bytes, ActiveCodePage(), true, true); }

QChar UndecodableByteMark() { return QChar(DecodeTableFor(ActiveCodePage()).halfMark); }

namespace {

// Text's characters in the code page in force; Missing(at, length) is asked
// about each one without a form (its UTF-16 units), and ends the conversion
// when it returns false.
template <class F>
std::string Encode(QStringView Text, F Missing) {
  std::string out;
  if (Text.isEmpty()) return out;
  std::unique_lock<std::mutex> lock;
  EncodeTable& table = EncodeTableFor(ActiveCodePage(), lock);
  out.reserve(2 * static_cast<size_t>(Text.size()));  // at most two bytes a unit; untouched room costs no memory
  const char16_t* const begin = Text.utf16();
  const char16_t* const end = begin + Text.size();
  for (const char16_t* p = begin; p < end;) {
    const char16_t* const at = p;
    const char16_t c = *p++;
    bool found;
    if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
      ++p;  // a character beyond the BMP: none has a form
      found = false;
    } else {
      found = table.TryAppend(c, out);  // zero and unpaired surrogates have no entry
    }
    if (!found && !Missing(out, at - begin, p - at)) break;
  }
  return out;
}

}  // namespace

std::string FromUnicode(QStringView Text) {
  return Encode(Text, [](std::string& out, qsizetype, qsizetype) {
    out += '?';
    return true;
  });
}

std::optional<std::string> FromUnicodeExactly(QStringView Text, QString* Missing) {
  bool complete = true;
  std::string out = Encode(Text, [&](std::string&, qsizetype at, qsizetype length) {
    complete = false;
    if (Missing) *Missing = Text.mid(at, length).toString();
    return false;
  });
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace dbcs
