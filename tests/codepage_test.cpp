// Which code page the editor chooses from the environment, and the lead-byte
// sets of the pages it knows.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "CaseName.h"
#include "CodePageScope.h"
#include "platform/CodePage.h"

namespace dbcs {
namespace {

// The language picks the page, and for Chinese the region does too: CN and SG give 936, TW and HK
// give 950. A charset or a modifier after the name does not change it, so ja_JP.UTF-8 still gives
// 932. Unknown names, empty, C and POSIX fall back to 1252.
TEST(CodePageFromLocale, MapsLanguageAndRegion) {
  const struct {
    const char* locale;
    int page;
  } cases[] = {
      {"ja_JP.UTF-8", 932}, {"ja_JP", 932},        {"ja", 932},          {"ja_JP.SJIS@x", 932},
      {"zh_CN", 936},       {"zh_CN.GB18030", 936}, {"zh_SG.UTF-8", 936}, {"zh_TW", 950},
      {"zh_TW.Big5", 950},  {"zh_HK.UTF-8", 950},  {"ko_KR", 949},       {"ko_KR.EUC-KR", 949},
      {"de_DE", 1252},      {"de_DE.UTF-8@euro", 1252}, {"en_US.UTF-8", 1252}, {"C", 1252},
      {"C.UTF-8", 1252},    {"POSIX", 1252},       {"", 1252},           {"ru_RU.KOI8-R", 1251},
      {"pl_PL", 1250},      {"el_GR", 1253},       {"xx_YY", 1252},
  };
  // Streaming the locale names the failing row, since the loop stops at no failure.
  for (const auto& c : cases) EXPECT_EQ(CodePageFromLocale(c.locale), c.page) << c.locale;
}

// env is the whole fake environment of the case. warns says that DBCSEDIT_CODEPAGE holds a value
// the function should reject.
struct EnvCase {
  const char* name;
  std::map<std::string, std::string> env;
  int page;
  bool warns;
};

// Gives each parameter its name in gtest's output, not a dump of its bytes.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class CodePageFromEnvironmentTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(CodePageFromEnvironmentTest, ChoosesPageAndWarnsOnlyAboutABadSetting) {
  const EnvCase& c = GetParam();
  // Names not in the map read as unset (nullptr). An empty string counts as set but empty, which
  // EmptySettingIgnored and EmptyLcAllSkipped rely on.
  auto getenv = [&](const char* name) -> const char* {
    auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  std::ostringstream warn;
  EXPECT_EQ(CodePageFromEnvironment(getenv, warn), c.page);
  std::string w = warn.str();
  if (c.warns) {
    // Exactly one line, naming the rejected value.
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    // at() would throw if a warning case lacked DBCSEDIT_CODEPAGE; every warning row in the table
    // sets it.
    EXPECT_NE(w.find(c.env.at("DBCSEDIT_CODEPAGE")), std::string::npos) << w;
  } else {
    EXPECT_EQ(w, "");
  }
}

// A known page number in DBCSEDIT_CODEPAGE wins over any locale. A rejected one warns and falls
// back to LC_ALL, then LC_CTYPE, then LANG, skipping empty ones. For example, "932x" with LANG
// ko_KR warns and gives 949.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageFromEnvironmentTest,
    ::testing::Values(
        EnvCase{"Nothing", {}, 1252, false},
        EnvCase{"ExplicitDoubleByte", {{"DBCSEDIT_CODEPAGE", "932"}, {"LANG", "de_DE"}}, 932, false},
        EnvCase{"ExplicitSingleByte", {{"DBCSEDIT_CODEPAGE", "1252"}, {"LANG", "ja_JP"}}, 1252, false},
        EnvCase{"ExplicitKorean", {{"DBCSEDIT_CODEPAGE", "949"}}, 949, false},
        EnvCase{"EmptySettingIgnored", {{"DBCSEDIT_CODEPAGE", ""}, {"LANG", "ja_JP"}}, 932, false},
        EnvCase{"UnknownNumber", {{"DBCSEDIT_CODEPAGE", "65001"}, {"LANG", "ja_JP.UTF-8"}}, 932, true},
        EnvCase{"NotANumber", {{"DBCSEDIT_CODEPAGE", "sjis"}, {"LANG", "zh_TW"}}, 950, true},
        EnvCase{"TrailingJunk", {{"DBCSEDIT_CODEPAGE", "932x"}, {"LANG", "ko_KR"}}, 949, true},
        EnvCase{"Negative", {{"DBCSEDIT_CODEPAGE", "-932"}}, 1252, true},
        EnvCase{"Overlong", {{"DBCSEDIT_CODEPAGE", "0000000000000000932"}}, 1252, true},
        EnvCase{"LcAllWins", {{"LC_ALL", "ja_JP"}, {"LC_CTYPE", "zh_CN"}, {"LANG", "ko_KR"}}, 932, false},
        EnvCase{"LcCtypeOverLang", {{"LC_CTYPE", "zh_CN"}, {"LANG", "ko_KR"}}, 936, false},
        EnvCase{"EmptyLcAllSkipped", {{"LC_ALL", ""}, {"LC_CTYPE", "zh_HK"}, {"LANG", "ja_JP"}}, 950, false},
        EnvCase{"LangOnly", {{"LANG", "de_DE.UTF-8"}}, 1252, false},
        EnvCase{"PosixLocale", {{"LC_ALL", "POSIX"}, {"LANG", "ja_JP"}}, 1252, false}),
    testing::CaseName());

TEST(SetCodePage, LeadByteSets) {
  const struct {
    int page;
    bool doubleByte;
    int firstLead, lastLead;  // one range of the set, inclusive
    int notLead;              // a byte outside the set
  } cases[] = {
      {932, true, 0x81, 0x9F, 0xA0}, {932, true, 0xE0, 0xFC, 0xFD}, {936, true, 0x81, 0xFE, 0x80},
      {949, true, 0x81, 0xFE, 0xFF}, {950, true, 0x81, 0xFE, 0x40},
  };
  for (const auto& c : cases) {
    // The scope sets the page for one loop turn; the next case sets its own.
    testing::CodePageScope cp(c.page);
    EXPECT_EQ(ActiveCodePage().Number, c.page);
    EXPECT_EQ(ActiveCodePage().DoubleByte, c.doubleByte);
    for (int b = c.firstLead; b <= c.lastLead; ++b) EXPECT_TRUE(IsLeadByte(static_cast<unsigned char>(b))) << c.page << ' ' << b;
    EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(c.notLead))) << c.page;
    // ASCII bytes are never lead bytes in any page of the table.
    for (int b = 0; b < 0x80; ++b) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b))) << c.page << ' ' << b;
  }
  testing::CodePageScope western(1252);
  EXPECT_FALSE(ActiveCodePage().DoubleByte);
  for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b)));
  // Positions are 1-based. Under 932, 0x82 would lead a two-byte character, but under 1252 both
  // bytes read as single bytes.
  EXPECT_EQ(ByteType("\x82\xA0", 1), mbSingleByte);
  EXPECT_EQ(ByteType("\x82\xA0", 2), mbSingleByte);
}

}  // namespace
}  // namespace dbcs
