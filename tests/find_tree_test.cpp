// Finding text in lines held as trees of pieces: the pieces are read in
// place, matches that cross the seams between them are found, and a match
// never starts on a trail byte, wherever the pieces begin. Each search is
// checked against the same bytes searched as short lines.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "TextSearch.h"

namespace dbcs::testing {
namespace {

using Dir = TTextSearch::TDirection;
constexpr Dir Fwd = TTextSearch::sdForward;
constexpr Dir Back = TTextSearch::sdBackward;


// Lines of 16 bytes or more are trees, cut into pieces of 16 bytes when loaded:
// the seams lie at offsets 16, 32, 48...
TSizeTuning SmallPieces() {
  TSizeTuning sizes;
  sizes.TreeLineBytes = 16;
  sizes.TreePieceBytes = 16;
  return sizes;
}

struct TSearchResult {
  std::optional<TFoundText> found;
  bool wrapped = false;
  friend bool operator==(const TSearchResult&, const TSearchResult&) = default;
};

TSearchResult Found(TTextPos from, TTextPos to, bool wrapped = false) { return {TFoundText{from, to}, wrapped}; }
const TSearchResult kNone;

void PrintTo(const TSearchResult& r, std::ostream* os) {
  *os << ::testing::PrintToString(r.found) << (r.wrapped ? " wrapped" : "");
}

TSearchResult Search(const TTextEditor& ed, std::string_view query, bool ignoreCase, TTextPos from, Dir dir,
                     size_t budget) {
  TTextSearch search(ed.Lines(), query, ignoreCase, from, dir);
  while (!search.Step(budget)) {
  }
  return {search.Found(), search.Wrapped()};
}

// Seams at 16, 32 and 48.
const std::string kAlnum = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";
// "foo" across the seams at 16 and 32.
const std::string kTwoFoos = "..............fo" "o.............fo" "o...";
// A run of 15 lead bytes after 'a': the '\' at 16, first byte of the second
// piece, is the trail byte of the lead byte at 15.
const std::string kTrailAfterSeam = "a" + std::string(15, '\x81') + "\\bcdefghijklmno\\p";
// A '\' that is a trail byte (of 0x95) at 14, its would-be match "\xyz"
// crossing the seam at 16; a real "\xyz" at 38.
const std::string kTrailBeforeSeam = "abcdefghijklm\x95\\xyz0123456789ABCDEFGHIJ\\xyz";

struct TreeFindCase {
  const char* name;
  int codePage;
  std::string file;
  std::string query;
  bool ignoreCase;
  TTextPos from;
  Dir dir;
  TSearchResult expected;
};

void PrintTo(const TreeFindCase& c, std::ostream* os) { *os << c.name; }

class TreeFindCases : public ::testing::TestWithParam<TreeFindCase> {};

TEST_P(TreeFindCases, FindTheSameAsInShortLines) {
  const TreeFindCase& c = GetParam();
  CodePageScope scope(c.codePage);
  {
    // The same bytes as lines held whole.
    Engine flat;
    flat.LoadBytes(c.file);
    ASSERT_EQ(flat.ed.Lines().View(0).Tree(), nullptr);
    EXPECT_EQ(Search(flat.ed, c.query, c.ignoreCase, c.from, c.dir, size_t{1} << 20), c.expected) << "short lines";
  }
  SmallSizesScope sizes(SmallPieces());
  Engine e;
  e.LoadBytes(c.file);
  const TRope* tree = e.ed.Lines().View(0).Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_GT(tree->Pieces(), 1u);
  for (size_t budget : {size_t{1}, size_t{5}, size_t{1} << 20}) {
    SCOPED_TRACE(budget);
    EXPECT_EQ(Search(e.ed, c.query, c.ignoreCase, c.from, c.dir, budget), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, TreeFindCases, ::testing::Values(
    TreeFindCase{"inside a piece", 932, kAlnum, "hij", false, {0, 1}, Fwd, Found({0, 18}, {0, 21})},
    TreeFindCase{"across one seam", 932, kAlnum, "efgh", false, {0, 1}, Fwd, Found({0, 15}, {0, 19})},
    TreeFindCase{"across two seams, longer than a piece", 932, kAlnum, "cdefghijklmnopqrstuvwxyzAB", false, {0, 1},
                 Fwd, Found({0, 13}, {0, 39})},
    TreeFindCase{"at the line's start", 932, kAlnum, "0123", false, {0, 1}, Fwd, Found({0, 1}, {0, 5})},
    TreeFindCase{"at the line's start, wrapping", 932, kAlnum, "0123", false, {0, 2}, Fwd, Found({0, 1}, {0, 5}, true)},
    TreeFindCase{"at the line's end", 932, kAlnum, "NOP", false, {0, 1}, Fwd, Found({0, 50}, {0, 53})},
    TreeFindCase{"the whole line", 932, kAlnum, kAlnum, false, {0, 1}, Fwd, Found({0, 1}, {0, 53})},
    TreeFindCase{"longer than the line", 932, kAlnum, kAlnum + "Q", false, {0, 1}, Fwd, kNone},
    TreeFindCase{"case kept across a seam", 932, kAlnum, "defghijklm", false, {0, 1}, Fwd, Found({0, 14}, {0, 24})},
    TreeFindCase{"ignore case across a seam", 932, kAlnum, "DEFGHIJKLM", true, {0, 15}, Fwd, Found({0, 40}, {0, 50})},
    TreeFindCase{"ignore case across two seams", 932, kAlnum, "CDEFGHIJKLMNOPQRSTUVWXYZab", true, {0, 1}, Fwd,
                 Found({0, 13}, {0, 39})},
    TreeFindCase{"forward from the middle", 932, kTwoFoos, "foo", false, {0, 16}, Fwd, Found({0, 31}, {0, 34})},
    TreeFindCase{"backward from the end", 932, kTwoFoos, "foo", false, {0, 37}, Back, Found({0, 31}, {0, 34})},
    TreeFindCase{"backward from the middle", 932, kTwoFoos, "foo", false, {0, 31}, Back, Found({0, 15}, {0, 18})},
    TreeFindCase{"backward wraps", 932, kTwoFoos, "foo", false, {0, 15}, Back, Found({0, 31}, {0, 34}, true)},
    TreeFindCase{"a trail byte starting a piece", 932, kTrailAfterSeam,
                 "\\", false, {0, 1}, Fwd, Found({0, 32}, {0, 33})},
    TreeFindCase{"a trail byte starting a piece, two bytes", 932, kTrailAfterSeam, "\\b", false, {0, 1}, Fwd, kNone},
    TreeFindCase{"a trail byte starting a piece, backward", 932, kTrailAfterSeam,
                 "\\", false, {0, 32}, Back, Found({0, 32}, {0, 33}, true)},
    TreeFindCase{"from past a lead run", 932, kTrailAfterSeam, "\\", false, {0, 20}, Fwd, Found({0, 32}, {0, 33})},
    TreeFindCase{"from the trail byte", 932, kTrailAfterSeam, "\\", false, {0, 17}, Fwd, Found({0, 32}, {0, 33})},
    TreeFindCase{"a trail byte before a seam", 932, kTrailBeforeSeam, "\\xyz", false, {0, 1}, Fwd,
                 Found({0, 39}, {0, 43})},
    TreeFindCase{"a trail byte before a seam, backward", 932, kTrailBeforeSeam, "\\xyz", false, {0, 39}, Back,
                 Found({0, 39}, {0, 43}, true)},
    TreeFindCase{"a double-byte query across a seam", 932, kTrailBeforeSeam, "m\x95\\xy", false, {0, 1}, Fwd,
                 Found({0, 13}, {0, 18})},
    TreeFindCase{"1252: no trail bytes", 1252, kTrailAfterSeam, "\\b", false, {0, 1}, Fwd, Found({0, 17}, {0, 19})},
    TreeFindCase{"1252: across a seam", 1252, kTrailBeforeSeam, "\\xyz", false, {0, 1}, Fwd, Found({0, 15}, {0, 19})},
    TreeFindCase{"1252: ignore case", 1252, kAlnum, "lmnop", true, {0, 24}, Fwd, Found({0, 48}, {0, 53})},
    TreeFindCase{"into the next tree line", 932, kAlnum + "\r\n" + kAlnum, "NOP\n0123456789abcdefghij", false, {0, 1},
                 Fwd, Found({0, 50}, {1, 21})},
    TreeFindCase{"into the next tree line, no match", 932, kAlnum + "\r\n" + kAlnum, "NOP\r\n0123456789abcdefghiX",
                 false, {0, 1}, Fwd, kNone},
    TreeFindCase{"a query starting with a break", 932, kAlnum + "\r\n" + kAlnum, "\n0123", false, {0, 1}, Fwd,
                 Found({0, 53}, {1, 5})},
    TreeFindCase{"a break, backward", 932, kAlnum + "\r\n" + kAlnum, "P\n0", false, {1, 53}, Back,
                 Found({0, 52}, {1, 2})}
), CaseName());

// Random documents of long and short lines, some edited so that their pieces
// are uneven, searched as trees of small pieces and as short lines: the two
// agree for every query, direction, case and budget. A last round searches
// in another code page than the one the trees were summarized in, so the
// character boundaries are read from the bytes.
TEST(FindTreeRandom, AgreesWithShortLines) {
  struct Round {
    int loadPage, searchPage;
  };
  for (const Round round : {Round{932, 932}, Round{936, 936}, Round{1252, 1252}, Round{1252, 932}}) {
    SCOPED_TRACE(::testing::Message() << "code page " << round.loadPage << " then " << round.searchPage);
    std::mt19937 rng(99 + round.loadPage + round.searchPage);
    const std::string alphabet = "aAbB\\@ \x81\x95\x83\xE0\x5C\x41\x61";
    for (int doc = 0; doc < 12; ++doc) {
      std::string file;
      const int lines = 1 + static_cast<int>(rng() % 6);
      for (int i = 0; i < lines; ++i) {
        const int length = static_cast<int>(rng() % 90);
        for (int k = 0; k < length; ++k) file += alphabet[rng() % alphabet.size()];
        if (i + 1 < lines) file += "\r\n";
      }
      struct Edit {
        TTextPos at;
        std::string text;
      };
      std::vector<Edit> edits;
      for (int k = 0; k < 3; ++k) {
        std::string text;
        for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) text += alphabet[rng() % alphabet.size()];
        edits.push_back({{static_cast<int>(rng() % lines), 1 + static_cast<int>(rng() % 40)}, text});
      }
      struct Query {
        std::string text;
        bool ignoreCase;
        TTextPos from;
        Dir dir;
        size_t budget;
        TSearchResult expected;
      };
      std::vector<Query> queries;
      std::string text;
      {
        CodePageScope page(round.loadPage);
        Engine flat;
        flat.LoadBytes(file);
        for (const Edit& edit : edits) {
          const int row = edit.at.Row;
          flat.ed.InsertText({row, std::min<int>(edit.at.Col.Value(), static_cast<int>(flat.ed.Lines().Length(row)) + 1)},
                             edit.text);
        }
        text = flat.ed.Lines().Text();
        CodePageScope searchPage(round.searchPage);
        for (int q = 0; q < 60; ++q) {
          Query query;
          query.text = text.substr(rng() % text.size(), 1 + rng() % 40);
          query.ignoreCase = rng() % 3 == 0;
          query.dir = rng() % 2 ? Fwd : Back;
          const int row = static_cast<int>(rng() % flat.ed.LineCount());
          query.from = {row, 1 + static_cast<int>(rng() % (flat.ed.Lines().Length(row) + 1))};
          query.budget = 1 + rng() % 40;
          query.expected = Search(flat.ed, query.text, query.ignoreCase, query.from, query.dir, size_t{1} << 20);
          queries.push_back(query);
        }
      }
      SmallSizesScope sizes(SmallPieces());
      CodePageScope page(round.loadPage);
      Engine e;
      e.LoadBytes(file);
      for (const Edit& edit : edits) {
        const int row = edit.at.Row;
        e.ed.InsertText({row, std::min<int>(edit.at.Col.Value(), static_cast<int>(e.ed.Lines().Length(row)) + 1)}, edit.text);
      }
      ASSERT_EQ(e.ed.Lines().Text(), text);
      CodePageScope searchPage(round.searchPage);
      for (const Query& q : queries) {
        ASSERT_EQ(Search(e.ed, q.text, q.ignoreCase, q.from, q.dir, q.budget), q.expected)
            << "document " << doc << " query " << ::testing::PrintToString(q.text) << " from " << q.from
            << (q.dir == Fwd ? " forward" : " backward") << (q.ignoreCase ? " ignoring case" : "");
      }
    }
  }
}

// One tree line, edited into uneven pieces, searched either way with case kept
// for queries up to three pieces long against std::string::find: the first
// match at or after the caret that neither starts nor ends inside a
// character (backward: the last that starts before the caret), else the
// first (last) one, wrapped.
TEST(FindTreeRandom, AgreesWithStringFindOnUnevenPieces) {
  for (const int page : {932, 936, 949, 950, 1252}) {
    SCOPED_TRACE(::testing::Message() << "code page " << page);
    SmallSizesScope sizes(SmallPieces());
    CodePageScope inForce(page);
    std::mt19937 rng(static_cast<unsigned>(page));
    const std::string alphabet = "ab\\\x81\x95\xE0\xFC\xA0@\t";
    std::string file;
    for (int k = 0; k < 150; ++k) file += alphabet[rng() % alphabet.size()];
    Engine e;
    e.LoadBytes(file);
    for (int k = 0; k < 12; ++k) {
      std::string text;
      for (int n = 1 + static_cast<int>(rng() % 20); n > 0; --n) text += alphabet[rng() % alphabet.size()];
      e.ed.InsertText({0, 1 + static_cast<int>(rng() % (e.ed.Lines().Length(0) + 1))}, text);
    }
    const std::string line(e.ed.Line(0));
    const std::vector<TMbcsByteType> kinds = ScanTypes(line);
    auto whole = [&](size_t p, size_t n) {
      return kinds[p] != mbTrailByte && (p + n == line.size() || kinds[p + n] != mbTrailByte);
    };
    for (int q = 0; q < 400; ++q) {
      const size_t at = rng() % line.size();
      const std::string query = line.substr(at, 1 + rng() % 48);
      const size_t from = rng() % (line.size() + 1);
      // Every match that neither starts nor ends inside a character.
      std::vector<size_t> matches;
      for (size_t p = line.find(query); p != std::string::npos; p = line.find(query, p + 1))
        if (whole(p, query.size())) matches.push_back(p);
      const bool forward = rng() % 2 == 0;
      std::optional<size_t> match;
      bool wrapped = false;
      if (forward) {
        auto after = std::find_if(matches.begin(), matches.end(), [&](size_t p) { return p >= from; });
        if (after != matches.end()) match = *after;
        else if (!matches.empty()) match = matches.front(), wrapped = true;
      } else {
        auto before = std::find_if(matches.rbegin(), matches.rend(), [&](size_t p) { return p < from; });
        if (before != matches.rend()) match = *before;
        else if (!matches.empty()) match = matches.back(), wrapped = true;
      }
      const TSearchResult expected =
          match ? Found({0, static_cast<int>(*match) + 1}, {0, static_cast<int>(*match + query.size()) + 1}, wrapped)
                : kNone;
      ASSERT_EQ(Search(e.ed, query, false, {0, static_cast<int>(from) + 1}, forward ? Fwd : Back, 1 + rng() % 50),
                expected)
          << "query " << ::testing::PrintToString(query) << " from " << from << (forward ? " forward" : " backward");
    }
  }
}

}  // namespace
}  // namespace dbcs::testing
