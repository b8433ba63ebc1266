// Conversions between code-page bytes and Unicode.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "platform/CodePage.h"
#include "platform/qt/CodePageText.h"

using namespace dbcs;
using namespace dbcs::testing;

namespace {

const QString R(1, QChar(0xFFFD));  // one replacement character

struct DecodeCase {
  int codePage;
  std::string bytes;
  QString text;
};

TEST(ToUnicode, DecodesEachCharacterAndReplacesEachBadByte) {
  const std::vector<DecodeCase> cases = {
      {932, "", ""},
      {932, "abc\r\n\t", "abc\r\n\t"},
      {932, "\x82\xa0\x93\xfa", QString::fromUtf8("あ日")},
      {932, "\xb1\x5c\x7e", QString::fromUtf8("ｱ\\~")},  // half-width kana, ASCII kept
      {932, "a\x82", "a" + R},                            // lead byte at the end
      {932, "\x85\x40", R},                               // unassigned pair: one glyph
      {932, "\x82\x41Z", R + "Z"},                        // the pair takes the byte after the lead
      // (85 88) is one bad pair and 9F a lone lead; read from 88, 88 9F would be a kanji.
      {932, "\x85\x88\x9f", R + R},
      {932, std::string("\x82\0A", 3), R + QChar(0) + "A"},  // zero is no trail
      {932, "\x80\xa0\xfd\xff", R + R + R + R},
      {1252, "\xe9\x80\x81", QString::fromUtf8("é€") + R},
      {1252, "\x82\xa0", QString::fromUtf8("‚") + QChar(0xA0)},  // no lead bytes here
      {936, "\xc4\xe3\x80", QString::fromUtf8("你€")},
      {949, "\xb0\xa1", QString::fromUtf8("가")},
      {950, "\xa4\xa4", QString::fromUtf8("中")},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " \"" << Escaped(c.bytes) << '"');
    CodePageScope cp(c.codePage);
    EXPECT_EQ(ToUnicode(c.bytes), c.text);
  }
}

// Whatever the bytes, the text is the concatenation of the engine's characters
// decoded one by one: the split follows ByteType exactly.
TEST(ToUnicode, SplitsRandomBytesLikeTheEngine) {
  for (int codePage : {932, 936}) {
    CodePageScope cp(codePage);
    const unsigned seed = 20240601u + static_cast<unsigned>(codePage);
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
      std::string bytes;
      const int length = static_cast<int>(rng() % 40);
      for (int i = 0; i < length; ++i) {
        // Mostly lead bytes, so long runs of them and bad pairs are common.
        const unsigned r = rng() % 4;
        bytes += static_cast<char>(r == 0 ? rng() % 256 : r == 1 ? 'a' : 0x81 + rng() % 0x1F);
      }
      QString expected;
      for (long long i = 1; i <= static_cast<long long>(bytes.size()); ++i) {
        const bool pair = ByteType(bytes, i) == mbLeadByte && i < static_cast<long long>(bytes.size()) &&
                          ByteType(bytes, i + 1) == mbTrailByte;
        expected += ToUnicode(bytes.substr(static_cast<size_t>(i - 1), pair ? 2 : 1));
        if (pair) ++i;
      }
      ASSERT_EQ(ToUnicode(bytes), expected) << "seed " << seed << " round " << round << " bytes \""
                                            << Escaped(bytes) << '"';
    }
  }
}

// One cell per byte: a control or undecodable single byte is one half-width
// mark, an undecodable or user-defined double-byte character one full-width mark.
TEST(DisplayText, ShowsEachByteThatIsNoCharacterAsOneMark) {
  CodePageScope cp(932);
  const QString M(UndecodableByteMark());
  const QString R = QString(QChar(kUndecodableCharacterMark));
  EXPECT_EQ(DisplayText(std::string("a\t\x7f\x82\xa0\x85\x40\x80\xF0\x40", 10)),
            "a" + M + M + QString::fromUtf8("あ") + R + M + R);
}

// A byte that decodes to no printable character (a C1 control, an undefined
// byte, a format mark of no width) is one mark in every page.
TEST(DisplayText, ShowsBytesThatAreNoPrintableCharacterAsOneMarkInEveryPage) {
  const struct {
    int codePage;
    std::string byte;
  } cases[] = {
      {950, "\x80"},   // U+0080
      {936, "\xFF"},   // undefined
      {1252, "\x81"},  // undefined
      {1252, "\x9D"},  // undefined
      {1251, "\x98"},  // undefined
      {1255, "\xFD"},  // left-to-right mark
      {1256, "\x9D"},  // zero-width non-joiner
      {874, "\xDB"},   // undefined
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " " << Escaped(c.byte));
    CodePageScope cp(c.codePage);
    EXPECT_EQ(DisplayText("a" + c.byte + "b"), "a" + QString(UndecodableByteMark()) + "b");
  }
}

struct EncodeCase {
  int codePage;
  QString text;
  std::string bytes;
};

TEST(FromUnicode, EncodesAndMarksCharactersWithoutAForm) {
  const QChar high(0xD83D), low(0xDE00);  // the two halves of U+1F600
  const std::vector<EncodeCase> cases = {
      {932, "", ""},
      {932, "abc\r\n\t", "abc\r\n\t"},
      {932, QString::fromUtf8("あ日ｱ"), "\x82\xa0\x93\xfa\xb1"},
      {932, QString::fromUtf8("é€"), "??"},
      {932, QString("a") + high + low + "b", "a?b"},  // one '?' for the whole pair
      {932, QString("a") + low + "b", "a?b"},         // unpaired surrogates
      {932, QString("a") + high, "a?"},
      {932, QString("a") + QChar(0) + "b", "a?b"},  // never a zero byte
      {1252, QString::fromUtf8("é€あ"), "\xe9\x80?"},
      {936, QString::fromUtf8("你"), "\xc4\xe3"},
      {950, QString::fromUtf8("中"), "\xa4\xa4"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << " expecting \"" << Escaped(c.bytes) << '"');
    CodePageScope cp(c.codePage);
    EXPECT_EQ(Escaped(FromUnicode(c.text)), Escaped(c.bytes));
  }
}

// The conversion a search query takes: the bytes where every character has a
// form (a '?' typed stays one), otherwise nothing and the first character
// without one, a pair of surrogates whole.
TEST(FromUnicodeExactly, GivesBytesOrNamesTheFirstCharacterWithoutAForm) {
  const QChar high(0xD83D), low(0xDE00);
  struct Case {
    int codePage;
    QString text;
    std::optional<std::string> bytes;
    QString missing;
  };
  const std::vector<Case> cases = {
      {932, "", "", ""},
      {932, QString::fromUtf8("a?b\\\n表"), "a?b\\\n\x95\x5c", ""},
      {932, QString::fromUtf8("aé€"), std::nullopt, QString::fromUtf8("é")},
      {932, QString("a") + high + low + QString::fromUtf8("é"), std::nullopt, QString(high) + low},
      {932, QString("a") + QChar(0), std::nullopt, QString(QChar(0))},
      {1252, QString::fromUtf8("é€あ"), std::nullopt, QString::fromUtf8("あ")},
      {949, QString::fromUtf8("한"), "\xc7\xd1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codePage << ' ' << c.text.toStdString());
    CodePageScope cp(c.codePage);
    QString missing;
    const std::optional<std::string> bytes = FromUnicodeExactly(c.text, &missing);
    EXPECT_EQ(bytes.has_value(), c.bytes.has_value());
    if (bytes && c.bytes) {
      EXPECT_EQ(Escaped(*bytes), Escaped(*c.bytes));
    }
    EXPECT_EQ(missing, c.missing);
  }
}

// Long text with unmappable characters all through it: the output buffer grows
// and every '?' lands where its character stood.
TEST(FromUnicode, LongTextWithManyUnmappableCharacters) {
  CodePageScope cp(932);
  const QString unit = QString::fromUtf8("aあé\r\n");
  const std::string unitBytes = "a\x82\xa0?\r\n";
  const int copies = 200000;
  std::string expected;
  for (int i = 0; i < copies; ++i) expected += unitBytes;
  EXPECT_EQ(FromUnicode(unit.repeated(copies)), expected);
}

}  // namespace
