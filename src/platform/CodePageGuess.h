// Which of the known code pages a file's bytes are in, judged from its start.
//
// Each page reads the sample in its own split. A byte or pair that does not
// decode, a control character other than TAB, LF, CR and FF, and a user-defined
// character are invalid; a character typical of the page's language is
// evidence: for a double-byte page, a pair that decodes to one of its
// language's most frequent characters (kana for Japanese); for a non-Latin
// single-byte page, a byte that decodes to one of its script's most frequent
// letters; for a Latin page, an accented letter or a combining accent inside a
// word of ASCII letters.
// A page scores its evidence in bytes less four per invalid sequence, so a few
// broken bytes do not hand a double-byte text to a page where every byte is
// merely defined. The highest score wins; a tie goes to the locale's page,
// then to 1252, then to the first in the offered order.
#pragma once

#include <cstddef>
#include <string_view>

namespace dbcs {

// Stands for "let the file decide" where a page number is asked for.
constexpr int kAutomaticCodePage = 0;

// How many leading bytes of a file the guess reads.
constexpr std::size_t kGuessSampleBytes = std::size_t{1} << 20;

// The page for Sample (only its first kGuessSampleBytes are read); LocalePage
// is the page the environment and locale give.
int GuessCodePage(std::string_view Sample, int LocalePage);

// The score described above, for tests and for telling pages apart.
long long CodePageScore(std::string_view Sample, int CodePage);

}  // namespace dbcs
