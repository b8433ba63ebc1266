// The configured code page: which bytes open a double-byte character.
// Set at start-up (ConfigureCodePageFromEnvironment), and again when a file is
// opened in another page; read everywhere through ByteType / IsLeadByte. Tests
// may set it explicitly with SetCodePage.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace dbcs {

enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };

struct CodePageInfo {
  int Number = 1252;
  bool DoubleByte = false;                // lead-byte set non-empty
  std::array<bool, 256> Lead{};           // lead-byte set
  // The same set as ranges of byte values, for tests of many bytes at once.
  struct TRange {
    unsigned char First = 0, Last = 0;
  };
  std::array<TRange, 2> LeadRanges{};
  int LeadRangeCount = 0;
  const char* IconvName() const;          // e.g. "CP932"
};

// The code page in force. Defaults to 1252 until configured.
const CodePageInfo& ActiveCodePage();

// The pages this editor knows, in the order they are offered to choose from.
const std::vector<int>& KnownCodePages();
bool KnownCodePage(int number);
// How a page is named to the user, e.g. "Code page 932 (Japanese, Shift-JIS)".
std::string CodePageName(int number);

// A page's description by number; numbers without a double-byte table are single-byte.
CodePageInfo CodePageInfoFor(int number);
// Sets the code page by number; numbers without a double-byte table are single-byte.
void SetCodePage(int number);

// Derives the code page: DBCSEDIT_CODEPAGE when set and valid, else the locale
// variables LC_ALL, LC_CTYPE, LANG (first non-empty). An unknown or malformed
// DBCSEDIT_CODEPAGE falls back to the locale rule and is reported once on `warn`.
// `getenv` is injectable for tests.
int CodePageFromEnvironment(const std::function<const char*(const char*)>& getenv,
                            std::ostream& warn);
// Locale name (e.g. "ja_JP.UTF-8") to code page: ja 932, zh_CN/zh_SG 936, ko 949,
// zh_TW/zh_HK 950, C/POSIX 1252, other known single-byte families by language.
int CodePageFromLocale(std::string_view locale);
void ConfigureCodePageFromEnvironment();
// The page ConfigureCodePageFromEnvironment gave (1252 before it ran): the
// default, whatever page a file was opened in since.
int ConfiguredCodePage();

inline bool IsLeadByte(unsigned char b) { return ActiveCodePage().Lead[b]; }

// Classifies byte I (1-based) of S. Reads back only across the run of lead bytes
// directly before I, so its cost is linear in that run.
TMbcsByteType ByteType(std::string_view S, long long I);

}  // namespace dbcs
