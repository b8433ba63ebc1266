// The code page guessed from a file's start: samples of each language made
// from Unicode text through iconv, at several sizes, with and without a few
// broken bytes, under several locale pages.
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/CodePageGuess.h"

using namespace dbcs;

namespace {

// UTF-8 text in a code page; every character of it must have a form there.
std::string Encode(const std::string& utf8, int codePage) {
  iconv_t cd = iconv_open(CodePageInfoFor(codePage).IconvName(), "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &op, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<size_t>(-1)) << "no form in " << codePage;
  out.resize(out.size() - outLeft);
  return out;
}

// The text repeated up to Size bytes (cut at a line end), then with Broken
// bytes replaced by random ones at random places.
std::string Sample(const std::string& text, size_t size, int broken, unsigned seed) {
  std::string s;
  while (s.size() + text.size() <= size) s += text;
  if (s.empty()) s = text.substr(0, size);
  std::mt19937 rng(seed);
  for (int i = 0; i < broken; ++i)
    s[std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng)] =
        static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng));
  return s;
}

struct Language {
  int codePage;
  const char* text;  // UTF-8, a paragraph and a line break
};

const Language kLanguages[] = {
    {932, "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
          "ニャーニャー泣いていた事だけは記憶している。今日は東京の会社で会議があります。\r\n"},
    {936, "我们今天在北京开会，讨论了经济发展和社会问题。他说这个计划要在明年完成，大家都同意了。"
          "中国的历史很长，文化也很丰富。\r\n"},
    {949, "오늘은 날씨가 좋아서 친구들과 함께 공원에 갔습니다. 우리는 점심을 먹고 이야기를 나누었습니다. "
          "한국어는 배우기 어렵지만 재미있는 언어입니다.\r\n"},
    {950, "我們今天在台北開會，討論了經濟發展和社會問題。他說這個計劃要在明年完成，大家都同意了。"
          "中國的歷史很長，文化也很豐富。\r\n"},
    {1251, "Сегодня хорошая погода, и мы пошли гулять в парк. Мы говорили о работе, о книгах и о том, "
           "что будет завтра. Русский язык очень богатый и красивый.\r\n"},
    {1252, "Le café était fermé, alors nous sommes allés à la brasserie près de l’église. "
           "Die Straße führt über den Fluß zur Mühle. “Quoted” – and — dashes.\r\n"},
};

// Pages the locale may give: the guess must not lean on them when the text speaks.
constexpr int kLocalePages[] = {1252, 932, 1251, 949};

TEST(GuessCodePage, PicksTheLanguagesPageAtEverySizeWithOrWithoutBrokenBytes) {
  for (const Language& language : kLanguages) {
    const std::string text = Encode(language.text, language.codePage);
    for (size_t size : {size_t{1024}, size_t{64} << 10, size_t{1} << 20}) {
      for (int broken : {0, 3}) {
        const std::string sample = Sample(text, size, broken, static_cast<unsigned>(size + broken));
        for (int locale : kLocalePages) {
          SCOPED_TRACE(::testing::Message() << "text in " << language.codePage << ", " << size << " bytes, "
                                            << broken << " broken, locale page " << locale);
          EXPECT_EQ(GuessCodePage(sample, locale), language.codePage);
        }
      }
    }
  }
}

// Every offered page: its language's text goes to it under its own locale
// (Latin pages read one another's accents as letters, so there the locale
// settles it); a non-Latin script goes to its page under any locale.
TEST(GuessCodePage, EveryPagesTextGoesToItsPage) {
  const struct {
    int codePage;
    bool latin;
    const char* text;
  } kPages[] = {
      {932, false, "吾輩は猫である。名前はまだ無い。\n"},
      {936, false, "我们今天在北京开会，讨论了经济发展。\n"},
      {949, false, "오늘은 날씨가 좋아서 친구들과 함께 공원에 갔습니다.\n"},
      {950, false, "我們今天在台北開會，討論了經濟發展。\n"},
      {1250, true, "Árvíztűrő tükörfúrógép. Příliš žluťoučký kůň úpěl ďábelské ódy.\n"},
      {1251, false, "Съешь же ещё этих мягких французских булок.\n"},
      {1252, true, "Le café était fermé.\n"},
      {1253, false, "Καλημέρα κόσμε, ξεσκεπάζω την ψυχοφθόρα βδελυγμία.\n"},
      {1254, true, "Pijamalı hasta yağız şoföre çabucak güvendi.\n"},
      {1255, false, "שלום עולם, דג סקרן שט בים מאוכזב ולפתע מצא חברה.\n"},
      {1256, false, "مرحبا بالعالم، صِف خَلقَ خَودِ كَمِثلِ الشَمسِ\n"},
      {1257, true, "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą.\n"},
      {1258, true, "Tiếng Việt là ngôn ngữ chính thức của Việt Nam.\n"},
      {874, false, "สวัสดีครับ ภาษาไทยเป็นภาษาราชการของประเทศไทย\n"},
  };
  for (const auto& page : kPages) {
    const std::string line = Encode(page.text, page.codePage);
    for (const std::string& sample : {line, Sample(line, size_t{64} << 10, 0, 1)}) {
      SCOPED_TRACE(::testing::Message() << "text in " << page.codePage << ", " << sample.size() << " bytes");
      EXPECT_EQ(GuessCodePage(sample, page.codePage), page.codePage);
      if (page.latin) continue;
      for (int locale : kLocalePages) EXPECT_EQ(GuessCodePage(sample, locale), page.codePage) << locale;
    }
  }
}

// Text that every page reads alike (ASCII), or nothing at all, is the locale's.
TEST(GuessCodePage, TiesGoToTheLocalesPage) {
  for (int locale : {932, 936, 1251, 1252, 874}) {
    SCOPED_TRACE(locale);
    EXPECT_EQ(GuessCodePage("int main() { return 0; }\n", locale), locale);
    EXPECT_EQ(GuessCodePage("", locale), locale);
  }
}

// Shift-JIS decodes in 1252 with hardly an undefined byte; it still scores far
// below its own page, and an undefined byte counts against a page.
TEST(GuessCodePage, DefinedBytesAloneAreNoEvidence) {
  const std::string kana = Encode("ひらがなとカタカナのぶんしょうです。\n", 932);
  EXPECT_GT(CodePageScore(kana, 932), CodePageScore(kana, 1252));
  EXPECT_LT(CodePageScore("abc\x81", 1252), CodePageScore("abc", 1252));   // undefined in 1252
  EXPECT_LT(CodePageScore("abc\x01", 1252), CodePageScore("abc", 1252));   // a control
  EXPECT_EQ(CodePageScore("abc\t\r\n", 1252), CodePageScore("abc", 1252)); // line and tab controls are text
}

// Only the first MiB is read: what follows cannot change the answer.
TEST(GuessCodePage, ReadsOnlyTheFirstMebibyte) {
  const std::string japanese = Sample(Encode(kLanguages[0].text, 932), kGuessSampleBytes, 0, 1);
  std::string sample(kGuessSampleBytes, 'a');
  sample += Sample(Encode(kLanguages[4].text, 1251), 1 << 16, 0, 2);
  EXPECT_EQ(GuessCodePage(sample, 932), 932);
  EXPECT_EQ(GuessCodePage(japanese + sample, 1252), 932);
}

}  // namespace
