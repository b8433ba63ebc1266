#include "platform/CodePageGuess.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageDecode.h"

namespace dbcs {
namespace {

constexpr long long kInvalidWeight = 4;

// The most frequent characters of each page's language (for the Latin pages,
// none: their evidence is the shape of words). Written as UTF-8.
const char* FrequentCharacters(int codePage) {
  switch (codePage) {
    case 932:
      return "、。「」ー日本人年大中一国会事出時行見上生分自前者私今何方言思";
    case 936:
      return "，。、的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于"
             "着下自之年过发后作里用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部";
    case 950:
      return "，。、的一是不了在人有我他這個們中來上大為和國地到以說時要就出會可也你對生能而子那得於"
             "著下自之年過發後作裡用道行所然家種事成方多經麼去法學如都同現當沒動面起看定天分還進好小部";
    case 949:
      return "이다는의에가하고을서지한로기리사어수도를으자아인들그나시해대것있정전적일보요게니까면상라마부주문만장신구";
    case 1251: return "оеаинтсрвлкмдп";
    case 1253: return "αοετινσκηρυλμπ";
    case 1255: return "יוהלארמתבנשעקד";
    case 1256: return "اليمونهرتبعدفك";
    case 874: return "านรอกเงมยลทสดว";
    default: return "";
  }
}

bool IsLatinPage(int codePage) {
  return codePage == 1250 || codePage == 1252 || codePage == 1254 || codePage == 1257 || codePage == 1258;
}

// The set of a page's frequent characters, with the kana blocks for Japanese.
std::unique_ptr<std::array<bool, 65536>> BuildFrequent(int codePage) {
  auto set = std::make_unique<std::array<bool, 65536>>();
  const auto* s = reinterpret_cast<const unsigned char*>(FrequentCharacters(codePage));
  while (*s) {  // well-formed UTF-8 of BMP characters
    char32_t c;
    if (*s < 0x80) c = *s++;
    else if (*s < 0xE0) c = (*s++ & 0x1Fu) << 6, c |= *s++ & 0x3Fu;
    else c = (*s++ & 0x0Fu) << 12, c |= (*s++ & 0x3Fu) << 6, c |= *s++ & 0x3Fu;
    (*set)[c] = true;
  }
  if (codePage == 932)
    for (char32_t c = 0x3041; c <= 0x30F6; ++c) (*set)[c] = true;  // hiragana and katakana
  return set;
}

const std::array<bool, 65536>& FrequentFor(int codePage) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<std::array<bool, 65536>>> sets;
  std::lock_guard lock(mutex);
  auto& slot = sets[codePage];
  if (!slot) slot = BuildFrequent(codePage);
  return *slot;
}

bool IsControl(char16_t u) {
  if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f') return false;
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool IsAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// A letter, or an accent written as its own character after one (1258 spells
// most Vietnamese letters so, where 1252 reads the same bytes as letters).
bool IsLatinLetter(char16_t u) {
  return (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7) || (u >= 0x300 && u <= 0x36F) ||
         (u >= 0x1E00 && u <= 0x1EFF);
}

}  // namespace

long long CodePageScore(std::string_view Sample, int CodePage) {
  const std::string_view s = Sample.substr(0, std::min(Sample.size(), kGuessSampleBytes));
  const CodePageInfo cp = CodePageInfoFor(CodePage);
  const DecodeTable& table = DecodeTableFor(cp);
  const auto& frequent = FrequentFor(CodePage);
  const bool latin = IsLatinPage(CodePage);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  long long evidence = 0, invalid = 0;
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (cp.Lead[b]) {
      if (i + 1 >= n) break;  // the sample may end inside a character
      const char16_t u = p[i + 1] ? table.pair[b << 8 | p[i + 1]] : 0;
      if (!u || (u >= 0xE000 && u < 0xF900)) ++invalid;
      else if (frequent[u]) evidence += 2;
      i += p[i + 1] ? 2 : 1;
      continue;
    }
    const char16_t u = table.single[b];
    if (u == kReplacementCharacter || IsControl(u)) {
      ++invalid;
    } else if (b >= 0x80 && !cp.DoubleByte) {
      if (latin) {
        const bool inWord = (i > 0 && IsAsciiLetter(p[i - 1])) || (i + 1 < n && IsAsciiLetter(p[i + 1]));
        if (inWord && IsLatinLetter(u)) ++evidence;
      } else if (frequent[u]) {
        ++evidence;
      }
    }
    ++i;
  }
  return evidence - kInvalidWeight * invalid;
}

int GuessCodePage(std::string_view Sample, int LocalePage) {
  // Candidates in the order ties are settled.
  std::vector<int> order{LocalePage, 1252};
  for (int page : KnownCodePages()) order.push_back(page);
  int best = 0;
  long long bestScore = 0;
  std::vector<int> seen;
  for (int page : order) {
    if (!KnownCodePage(page) || std::find(seen.begin(), seen.end(), page) != seen.end()) continue;
    seen.push_back(page);
    const long long score = CodePageScore(Sample, page);
    if (best == 0 || score > bestScore) {
      best = page;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace dbcs
