/*
 * Builds each code page's lead-byte flags from a fixed table of known pages and keeps one active
 * page, 1252 until changed, that ExpandedLength, ByteType and the editor read.
 * ConfigureCodePageFromEnvironment picks a page from DBCSEDIT_CODEPAGE or, failing that, from the
 * locale variables. It records that page and makes it active. ByteType then classifies each byte
 * by counting the lead bytes before it.
 */
#include "platform/CodePage.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace dbcs {
namespace {

// Every code page this editor knows, in the order they are offered: its
// number, its name for people and for iconv and, for the double-byte pages,
// its lead-byte ranges.
struct TKnownPage {
  int Number;
  const char* Name;
  const char* IconvName;
  struct {
    int First, Last;
  } Leads[2];
};
// A zero First marks an unused range, so single-byte pages leave Leads empty.
constexpr TKnownPage kPages[] = {
    {932, "Japanese, Shift-JIS", "CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, "Chinese Simplified, GBK", "CP936", {{0x81, 0xFE}, {}}},
    {949, "Korean, Unified Hangul", "CP949", {{0x81, 0xFE}, {}}},
    {950, "Chinese Traditional, Big5", "CP950", {{0x81, 0xFE}, {}}},
    {1250, "Central European", "CP1250", {}},
    {1251, "Cyrillic", "CP1251", {}},
    {1252, "Western European", "CP1252", {}},
    {1253, "Greek", "CP1253", {}},
    {1254, "Turkish", "CP1254", {}},
    {1255, "Hebrew", "CP1255", {}},
    {1256, "Arabic", "CP1256", {}},
    {1257, "Baltic", "CP1257", {}},
    {1258, "Vietnamese", "CP1258", {}},
    {874, "Thai", "CP874", {}},
};

const TKnownPage* FindPage(int number) {
  for (const TKnownPage& p : kPages)
    if (p.Number == number) return &p;
  return nullptr;
}

}  // namespace

// An unknown number yields a page with no lead bytes, which is treated as single-byte.
CodePageInfo CodePageInfoFor(int number) {
  CodePageInfo cp;
  cp.Number = number;
  if (const TKnownPage* page = FindPage(number))
    for (const auto& range : page->Leads) {
      if (range.First == 0) continue;
      cp.LeadRanges[static_cast<size_t>(cp.LeadRangeCount++)] = {static_cast<unsigned char>(range.First),
                                                                   static_cast<unsigned char>(range.Last)};
      for (int b = range.First; b <= range.Last; ++b) cp.Lead[static_cast<size_t>(b)] = true;
      cp.DoubleByte = true;
    }
  return cp;
}

namespace {

CodePageInfo& Current() {
  // Created on first use. SetCodePage overwrites it in place, so references returned earlier see
  // the new page.
  static CodePageInfo cp = CodePageInfoFor(1252);
  return cp;
}

}  // namespace

bool KnownCodePage(int n) { return FindPage(n) != nullptr; }

const std::vector<int>& KnownCodePages() {
  static const std::vector<int> numbers = [] {
    std::vector<int> v;
    for (const TKnownPage& p : kPages) v.push_back(p.Number);
    return v;
  }();
  return numbers;
}

std::string CodePageName(int number) {
  const TKnownPage* page = FindPage(number);
  // Example: 1251 gives "Code page 1251 (Cyrillic)", and an unknown 123 gives "Code page 123".
  return "Code page " + std::to_string(number) + (page ? std::string(" (") + page->Name + ")" : std::string());
}

const char* CodePageInfo::IconvName() const {
  const TKnownPage* page = FindPage(Number);
  // Unknown numbers fall back to "CP1252".
  return page ? page->IconvName : "CP1252";
}

const CodePageInfo& ActiveCodePage() { return Current(); }

void SetCodePage(int number) { Current() = CodePageInfoFor(number); }

int CodePageFromLocale(std::string_view locale) {
  // Strip ".codeset" and "@modifier".
  auto cut = locale.find_first_of(".@");
  // Example: for "zh_TW.Big5", name is "zh_TW" and lang is "zh", which gives 950. For
  // "de_DE.UTF-8", lang "de" matches nothing and gives 1252.
  std::string_view name = locale.substr(0, cut);
  std::string_view lang = name.substr(0, name.find('_'));
  if (name.empty() || name == "C" || name == "POSIX") return 1252;
  if (lang == "ja") return 932;
  if (lang == "ko") return 949;
  if (lang == "zh") {
    if (name == "zh_TW" || name == "zh_HK" || name == "zh_MO") return 950;
    return 936;
  }
  if (lang == "th") return 874;
  if (lang == "cs" || lang == "hu" || lang == "pl" || lang == "ro" || lang == "sk" ||
      lang == "sl" || lang == "hr" || lang == "bs" || lang == "sq")
    return 1250;
  if (lang == "ru" || lang == "uk" || lang == "be" || lang == "bg" || lang == "mk" ||
      lang == "sr")
    return 1251;
  if (lang == "el") return 1253;
  if (lang == "tr" || lang == "az") return 1254;
  if (lang == "he" || lang == "yi") return 1255;
  if (lang == "ar" || lang == "fa" || lang == "ur") return 1256;
  if (lang == "et" || lang == "lt" || lang == "lv") return 1257;
  if (lang == "vi") return 1258;
  return 1252;
}

int CodePageFromEnvironment(const std::function<const char*(const char*)>& getenv,
                            std::ostream& warn) {
  if (const char* v = getenv("DBCSEDIT_CODEPAGE"); v && *v) {
    std::string s(v);
    // At most five digits keeps atoi within int range. An empty value never gets here.
    bool digits = s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos;
    if (digits && KnownCodePage(std::atoi(s.c_str()))) return std::atoi(s.c_str());
    warn << "dbcsedit: DBCSEDIT_CODEPAGE=\"" << s
         << "\" is not a code page this editor knows (use 932, 936, 949, 950 or "
            "125x); using the locale instead\n";
  }
  // The first non-empty variable in this order decides the page.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* v = getenv(var); v && *v) return CodePageFromLocale(v);
  }
  return 1252;
}

namespace {
int& Configured() {
  static int page = 1252;
  return page;
}
}  // namespace

void ConfigureCodePageFromEnvironment() {
  Configured() = CodePageFromEnvironment([](const char* n) { return std::getenv(n); }, std::cerr);
  SetCodePage(Configured());
}

int ConfiguredCodePage() { return Configured(); }

TMbcsByteType ByteType(std::string_view S, long long I) {
  const CodePageInfo& cp = Current();
  if (!cp.DoubleByte) return mbSingleByte;
  if (I < 1 || I > static_cast<long long>(S.size())) return mbSingleByte;
  const auto* p = reinterpret_cast<const unsigned char*>(S.data());
  // A zero byte is never part of a pair.
  if (p[I - 1] == 0) return mbSingleByte;
  long long j = I - 1;  // 1-based index of the byte before I
  while (j >= 1 && cp.Lead[p[j - 1]]) --j;
  long long k = (I - 1) - j;
  if (k % 2 == 1) return mbTrailByte;
  return cp.Lead[p[I - 1]] ? mbLeadByte : mbSingleByte;
}

}  // namespace dbcs
