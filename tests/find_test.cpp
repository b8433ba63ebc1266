// Finding text in the document's bytes (never from inside a double-byte
// character, across line breaks of every kind, with and without ASCII case),
// and the commands that select a found text, go to a line and select all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineSnapshot.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "TextSearch.h"

namespace dbcs::testing {
namespace {

using Dir = TTextSearch::TDirection;
constexpr Dir Fwd = TTextSearch::sdForward;
constexpr Dir Back = TTextSearch::sdBackward;

std::optional<TFoundText> At(TTextPos from, TTextPos to) { return TFoundText{from, to}; }

struct FindCase {
  const char* name;
  int codePage;
  std::string file;  // the document's bytes as a file holds them
  std::string query;
  TTextPos from;
  Dir dir;
  std::optional<TFoundText> expected;
  bool wrapped = false;
  bool ignoreCase = false;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindCases, FindsTheExpectedMatch) {
  const FindCase& c = GetParam();
  CodePageScope scope(c.codePage);
  Engine e;
  e.LoadBytes(c.file);
  TTextSearch search(e.ed.Lines(), c.query, c.ignoreCase, c.from, c.dir);
  EXPECT_EQ(search.Run(), c.expected);
  EXPECT_EQ(search.Wrapped(), c.wrapped);
  // The same, a byte of work at a time: every piece of a run resumes where it stopped.
  TTextSearch slow(e.ed.Lines(), c.query, c.ignoreCase, c.from, c.dir);
  while (!slow.Step(1)) {
  }
  EXPECT_EQ(slow.Found(), c.expected);
  EXPECT_EQ(slow.Wrapped(), c.wrapped);
}

// 表 is 0x95 0x5C and ソ 0x83 0x5C in 932: trail bytes that read as '\'.
INSTANTIATE_TEST_SUITE_P(Search, FindCases, ::testing::Values(
    FindCase{"backslash skips the trail of hyou", 932, "\x95\x5C\x83\x5C=\\", "\\", {0, 1}, Fwd, At({0, 6}, {0, 7})},
    FindCase{"backslash only as trail bytes", 932, "\x95\x5C\x83\x5C\r\n\x95\x5C", "\\", {0, 1}, Fwd, std::nullopt},
    FindCase{"at sign skips a trail 0x40", 932, "\x81\x40@", "@", {0, 1}, Fwd, At({0, 3}, {0, 4})},
    FindCase{"letter skips a trail A", 932, "\x82\x41" "A", "A", {0, 1}, Fwd, At({0, 3}, {0, 4})},
    FindCase{"pair not from a trail byte", 932, "\x81\x81\x81\x81", "\x81\x81", {0, 2}, Fwd, At({0, 3}, {0, 5})},
    FindCase{"pair after an odd lead run", 932, "a\x81\x95\x81\x95", "\x95\x81", {0, 1}, Fwd, std::nullopt},
    FindCase{"lone lead matches only at a line end", 932, "\x95\x5C\r\na\x95", "\x95", {0, 1}, Fwd,
             At({1, 2}, {1, 3})},
    FindCase{"double-byte query", 932, "ab\x95\x5C\x95\x5C", "\x95\x5C", {0, 4}, Fwd, At({0, 5}, {0, 7})},
    FindCase{"at a line end", 932, "abc\r\nxyz", "c", {0, 1}, Fwd, At({0, 3}, {0, 4})},
    FindCase{"not across a break", 932, "ab\r\ncd", "bc", {0, 1}, Fwd, std::nullopt},
    FindCase{"LF query across CR LF", 932, "ab\r\ncd", "b\ncd", {0, 1}, Fwd, At({0, 2}, {1, 3})},
    FindCase{"CR LF query across LF", 932, "ab\ncd", "b\r\nc", {0, 1}, Fwd, At({0, 2}, {1, 2})},
    FindCase{"LF query across CR", 932, "ab\rcd", "b\nc", {0, 1}, Fwd, At({0, 2}, {1, 2})},
    FindCase{"CR query across CR LF", 932, "ab\r\ncd", "b\rc", {0, 1}, Fwd, At({0, 2}, {1, 2})},
    FindCase{"first piece must end its line", 932, "abx\r\ncd", "b\ncd", {0, 1}, Fwd, std::nullopt},
    FindCase{"middle piece is a whole line", 932, "x1\r\nmid\nx2\r\nx1\nmidd\nx2", "1\nmid\nx", {0, 1}, Fwd,
             At({0, 2}, {2, 2})},
    FindCase{"middle piece longer line fails", 932, "x1\nmidd\nx2", "1\nmid\nx", {0, 1}, Fwd, std::nullopt},
    FindCase{"breaks only", 932, "ab\r\ncd\r\n\r\nef", "\n\n", {0, 1}, Fwd, At({1, 3}, {3, 1})},
    FindCase{"query starting with a break", 932, "ab\r\n\r\ncd", "\ncd", {0, 1}, Fwd, At({1, 1}, {2, 3})},
    FindCase{"query ending with a break", 932, "ab\r\ncd", "ab\n", {0, 1}, Fwd, At({0, 1}, {1, 1})},
    FindCase{"a break after the last line is none", 932, "xx\r\nab", "ab\n", {0, 1}, Fwd, std::nullopt},
    FindCase{"break after a lone lead byte", 932, "a\x95\r\nb", "\x95\nb", {0, 1}, Fwd, At({0, 2}, {1, 2})},
    FindCase{"last piece must not end inside", 932, "a\nb\x95\x5C", "a\nb\x95", {0, 1}, Fwd, std::nullopt},
    FindCase{"from the caret on", 932, "foo bar foo", "foo", {0, 2}, Fwd, At({0, 9}, {0, 12})},
    FindCase{"at the caret", 932, "foo bar foo", "foo", {0, 9}, Fwd, At({0, 9}, {0, 12})},
    FindCase{"wraps past the end", 932, "foo bar foo", "foo", {0, 10}, Fwd, At({0, 1}, {0, 4}), true},
    FindCase{"wraps back to the caret's own line", 932, "x\r\nfoo foo", "foo", {1, 6}, Fwd, At({1, 1}, {1, 4}),
             true},
    FindCase{"previous before the caret", 932, "foo foo foo", "foo", {0, 9}, Back, At({0, 5}, {0, 8})},
    FindCase{"previous across lines", 932, "foo\r\nbar\r\nfoo bar", "foo", {2, 1}, Back, At({0, 1}, {0, 4})},
    FindCase{"previous wraps past the start", 932, "foo bar foo", "foo", {0, 1}, Back, At({0, 9}, {0, 12}), true},
    FindCase{"previous across a break", 932, "ab\r\ncd\r\nab\r\ncd", "b\nc", {3, 3}, Back, At({2, 2}, {3, 2})},
    FindCase{"no match", 932, "abc\r\ndef", "x", {0, 1}, Fwd, std::nullopt},
    FindCase{"no match backward", 932, "abc\r\ndef", "x", {1, 2}, Back, std::nullopt},
    FindCase{"empty query", 932, "abc", "", {0, 1}, Fwd, std::nullopt},
    FindCase{"ignore case", 932, "Hello HELLO", "hello", {0, 2}, Fwd, At({0, 7}, {0, 12}), false, true},
    FindCase{"case kept", 932, "Hello HELLO", "HELLO", {0, 1}, Fwd, At({0, 7}, {0, 12})},
    FindCase{"ignore case across lines", 932, "AB\r\ncd", "b\nCD", {0, 1}, Fwd, At({0, 2}, {1, 3}), false, true},
    FindCase{"936 trail letters keep their case", 936, "\x81\x61\x81\x41", "\x81\x41", {0, 1}, Fwd,
             At({0, 3}, {0, 5}), false, true},
    FindCase{"936 letter not from a trail", 936, "\x81\x61" "a", "A", {0, 1}, Fwd, At({0, 3}, {0, 4}), false, true},
    FindCase{"949 letter not from a trail", 949, "\xB0\x41" "A", "A", {0, 1}, Fwd, At({0, 3}, {0, 4})},
    FindCase{"950 backslash not from a trail", 950, "\xA5\x5C\\", "\\", {0, 1}, Fwd, At({0, 3}, {0, 4})},
    FindCase{"1252 has no trail bytes", 1252, "\x95\x5C", "\\", {0, 1}, Fwd, At({0, 2}, {0, 3})},
    FindCase{"1252 ignore case folds ASCII only", 1252, "\xC9t\xC9 \xE9T\xE9", "\xE9t\xE9", {0, 1}, Fwd,
             At({0, 5}, {0, 8}), false, true}
), CaseName());

// A reference: every position of every line tried in turn, the byte kinds
// read from each line's start.
std::optional<TFoundText> Reference(const std::vector<std::string>& lines, const std::vector<std::string>& pieces,
                                    bool ignoreCase, TTextPos from, Dir dir, bool& wrapped) {
  auto same = [&](std::string_view doc, std::string_view q) {
    if (doc.size() != q.size()) return false;
    const std::vector<TMbcsByteType> kinds = ScanTypes(q);
    for (size_t i = 0; i < q.size(); ++i) {
      unsigned char a = static_cast<unsigned char>(doc[i]), b = static_cast<unsigned char>(q[i]);
      if (ignoreCase && kinds[i] == mbSingleByte && std::isalpha(b) && b < 0x80) a |= 0x20, b |= 0x20;
      if (a != b) return false;
    }
    return true;
  };
  std::vector<std::vector<TMbcsByteType>> kinds;
  for (const std::string& line : lines) kinds.push_back(ScanTypes(line));
  auto boundary = [&](size_t row, size_t at) { return at >= lines[row].size() || kinds[row][at] != mbTrailByte; };
  std::vector<TFoundText> all;
  const size_t m = pieces.size() - 1;
  if (pieces.size() == 1 && pieces[0].empty()) return std::nullopt;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string& line = lines[r];
    for (size_t c = 0; c <= line.size(); ++c) {
      const std::string& q0 = pieces[0];
      if (c + q0.size() > line.size() || !boundary(r, c) || !same(std::string_view(line).substr(c, q0.size()), q0))
        continue;
      if (m == 0) {
        if (!boundary(r, c + q0.size())) continue;
        all.push_back({{int(r), int(c + 1)}, {int(r), int(c + 1 + q0.size())}});
        continue;
      }
      if (c + q0.size() != line.size() || r + m >= lines.size()) continue;
      bool ok = true;
      for (size_t j = 1; j < m && ok; ++j) ok = same(lines[r + j], pieces[j]);
      const std::string& last = lines[r + m];
      const std::string& qm = pieces[m];
      ok = ok && last.size() >= qm.size() && same(std::string_view(last).substr(0, qm.size()), qm) &&
           boundary(r + m, qm.size());
      if (ok) all.push_back({{int(r), int(c + 1)}, {int(r + m), int(qm.size() + 1)}});
    }
  }
  wrapped = false;
  if (all.empty()) return std::nullopt;
  if (dir == Fwd) {
    for (const TFoundText& f : all)
      if (!(f.From < from)) return f;
    wrapped = true;
    return all.front();
  }
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->From < from) return *it;
  wrapped = true;
  return all.back();
}


// Random documents of lead bytes, trail bytes that read as ASCII, letters of
// both cases and every kind of break, in packed blocks, edited lines (blocks
// of their own) and long lines read a piece at a time; random queries, many
// cut from the document itself. Each search must agree with the reference.
TEST(FindRandom, AgreesWithTryingEveryPosition) {
  for (int codePage : {932, 936, 1252}) {
    CodePageScope scope(codePage);
    std::mt19937 rng(1234 + codePage);
    const std::string alphabet = std::string("aAbB\\@ \x81\x95\x83\xE0\x5C\x41\x61");
    for (int round = 0; round < 60; ++round) {
      std::string file;
      const int lines = round % 10 == 0 ? 2500 : 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < lines; ++i) {
        const int length = rng() % 20 == 0 ? 300 : static_cast<int>(rng() % 9);
        for (int k = 0; k < length; ++k) file += alphabet[rng() % alphabet.size()];
        static const char* const breaks[] = {"\r\n", "\n", "\r"};
        if (i + 1 < lines || rng() % 2) file += breaks[rng() % 3];
      }
      Engine e;
      e.LoadBytes(file);
      // Some lines changed, so they sit in blocks of their own.
      for (int k = 0; k < 3; ++k) {
        const int row = static_cast<int>(rng() % e.ed.LineCount());
        e.ed.InsertText({row, 1}, std::string(1, alphabet[rng() % alphabet.size()]));
      }
      const std::vector<std::string> doc = LinesOf(e.ed);
      const std::string text = e.ed.Lines().Text();
      for (int q = 0; q < 40; ++q) {
        std::string query;
        if (rng() % 3) {
          const size_t at = rng() % text.size();
          query = text.substr(at, 1 + rng() % 5);
        } else {
          for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) query += alphabet[rng() % alphabet.size()];
        }
        const bool ignoreCase = rng() % 3 == 0;
        const Dir dir = rng() % 2 ? Fwd : Back;
        const int row = static_cast<int>(rng() % doc.size());
        const TTextPos from{row, 1 + static_cast<int>(rng() % (doc[row].size() + 1))};
        bool wrapped = false;
        const auto expected = Reference(doc, SplitAtBreaks(query), ignoreCase, from, dir, wrapped);
        TTextSearch search(e.ed.Lines(), query, ignoreCase, from, dir);
        const size_t budget = 1 + rng() % 64;
        while (!search.Step(budget)) {
        }
        ASSERT_EQ(search.Found(), expected) << "code page " << codePage << " round " << round << " query "
                                            << ::testing::PrintToString(query) << " from " << from
                                            << (dir == Fwd ? " forward" : " backward")
                                            << (ignoreCase ? " ignoring case" : "");
        ASSERT_EQ(search.Wrapped(), wrapped);
      }
    }
  }
}

// The lines a search reads through the runs from line `from` on, forwards
// and backwards; a tree line comes alone, marked, with no text of its own.
std::vector<std::string> ReadByRuns(const TStringList& list, int from, bool backward) {
  std::vector<std::string> out;
  auto take = [&](const TStringList::TTextRun& run) {
    if (run.Tree) {
      EXPECT_EQ(run.Lines, 1);
      EXPECT_TRUE(run.Text.empty());
      EXPECT_NE(list.View(run.First).Tree(), nullptr);
      const TLineView line = list.View(run.First);
      return std::vector<std::string>{line.Copy(0, line.Size())};
    }
    EXPECT_EQ(list.View(run.First).Tree(), nullptr);
    return SplitAtBreaks(run.Text);
  };
  if (!backward) {
    for (int i = from; i < list.Count();) {
      const TStringList::TTextRun run = list.TextRunFrom(i, 700);
      EXPECT_EQ(run.First, i);
      EXPECT_GE(run.Lines, 1);
      EXPECT_LE(run.Lines, 700);
      const std::vector<std::string> got = take(run);
      EXPECT_EQ(static_cast<int>(got.size()), run.Lines);
      out.insert(out.end(), got.begin(), got.end());
      i += std::max(run.Lines, 1);
    }
    return out;
  }
  for (int i = list.Count() - 1; i >= from;) {
    const TStringList::TTextRun run = list.TextRunTo(i, i - from + 1);
    EXPECT_EQ(run.First + run.Lines - 1, i);
    EXPECT_GE(run.First, from);
    const std::vector<std::string> got = take(run);
    EXPECT_EQ(static_cast<int>(got.size()), run.Lines);
    out.insert(out.begin(), got.begin(), got.end());
    i = std::min(run.First, i) - 1;
  }
  return out;
}

// The text runs a search reads: from any line on, or back to it, they give
// every line once, in order, with the breaks the file had between them; a
// long line held as a tree is handed over as itself, never copied.
TEST(FindTextRuns, CoverEveryLineOnceWithItsBreaks) {
  CodePageScope scope(932);
  SmallSizesScope sizes;  // lines of 16 bytes or more are trees
  Engine e;
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    file += std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    if (i == 700 || i == 701 || i == 2000) file += std::string(40 + i % 7, 'x') + "\n";  // loaded trees
  }
  e.LoadBytes(file + "end");
  e.ed.InsertText({1500, 1}, "edited ");                     // a line in a block of its own
  e.ed.InsertText({1600, 1}, "typed into a tree line here ");  // a tree made by an edit
  const std::vector<std::string> lines = LinesOf(e.ed);
  const TStringList& list = e.ed.Lines();
  for (int from : {0, 1, 700, 701, 702, 1023, 1500, 1600, 2999, list.Count() - 1}) {
    SCOPED_TRACE(from);
    const std::vector<std::string> forward = ReadByRuns(list, from, false);
    EXPECT_EQ(forward, std::vector<std::string>(lines.begin() + from, lines.end()));
    EXPECT_EQ(ReadByRuns(list, from, true), forward);
  }
  EXPECT_THROW(list.TextRunFrom(list.Count(), 1), EStringListError);
  EXPECT_THROW(list.TextRunTo(-1, 1), EStringListError);
}

// A long line of lead bytes: whether a byte after it is a trail byte is found
// from the pieces read before it, a step at a time, however long the run.
TEST(FindLongLines, AfterAMillionLeadBytes) {
  CodePageScope scope(932);
  struct Case {
    size_t leads;
    TTextPos from;
    Dir dir;
    std::optional<TFoundText> expected;
  };
  const Case cases[] = {
      {1'000'000, {0, 1}, Fwd, At({0, 1'000'001}, {0, 1'000'002})},       // an even run: the '\' is a character
      {1'000'001, {0, 1}, Fwd, At({0, 1'000'003}, {0, 1'000'004})},       // odd: the first '\' is a trail byte
      {1'000'001, {1, 1}, Back, At({0, 1'000'003}, {0, 1'000'004})},
      {1'000'001, {0, 500'001}, Fwd, At({0, 1'000'003}, {0, 1'000'004})},  // from the middle of the run
      {1'000'001, {0, 500'002}, Fwd, At({0, 1'000'003}, {0, 1'000'004})},  // from a trail byte in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leads);
    Engine e;
    e.LoadBytes(std::string(c.leads, '\x81') + "\\\\\r\nx");
    for (size_t budget : {size_t{1} << 12, size_t{1} << 24}) {
      TTextSearch search(e.ed.Lines(), "\\", false, c.from, c.dir);
      while (!search.Step(budget)) {
      }
      EXPECT_EQ(search.Found(), c.expected);
    }
  }
}

// The selection a find leaves is the one Shift+movement leaves; the lines and
// history are untouched, and a lead byte waiting for its trail is dropped
// (the caret has left the place it was typed), not paired with the next key.
TEST(FindCommands, SelectRangeLeavesWhatShiftMovementLeaves) {
  CodePageScope scope(932);
  Engine keys, found;
  for (Engine* e : {&keys, &found}) {
    e->Load({"ab\x95\x5C" "cd", "efg"});
    e->ed.ExecuteKey(VkRight, {});  // a selection elsewhere first
    e->ed.ExecuteKey(VkRight, ssShift);
  }
  keys.ed.ExecuteKey(VkHome, {});
  keys.ed.ExecuteKey(VkRight, {});
  keys.ed.ExecuteKey(VkRight, {});  // caret (0, 3), before the double-byte character
  for (int i = 0; i < 7; ++i) keys.ed.ExecuteKey(VkRight, ssShift);
  ASSERT_EQ(CaretOf(keys.ed), (TTextPos{1, 4}));
  found.ed.SelectRange({0, 3}, {1, 4});
  EXPECT_EQ(Snapshot(found.ed), Snapshot(keys.ed));
  EXPECT_TRUE(found.ed.FSelecting);
  EXPECT_EQ(found.ed.FAnchor, (TTextPos{0, 3}));

  found.ed.ExecuteKey(VkRight, {});
  found.ed.KeyPressed(0x95);  // a lead byte, waiting
  ASSERT_EQ(found.ed.FLeadByte, 0x95);
  TTextSearch search(found.ed.Lines(), "f", false, CaretOf(found.ed), Back);
  ASSERT_TRUE(search.Run().has_value());
  EXPECT_EQ(found.ed.FLeadByte, 0x95);  // searching reads, and changes nothing
  found.ed.SelectRange(search.Found()->From, search.Found()->To);
  EXPECT_EQ(found.ed.FLeadByte, 0);
  found.ed.KeyPressed('x');
  EXPECT_EQ(LinesOf(found.ed), (std::vector<std::string>{"ab\x95\x5C" "cd", "exg"}));

  const EngineSnapshot before = Snapshot(found.ed);
  found.ed.SelectRange({1, 3}, {5, 1});  // outside the text: nothing happens
  found.ed.SelectRange({1, 3}, {1, 2});  // backwards: nothing happens
  EXPECT_EQ(Snapshot(found.ed), before);
}

// Going to a line leaves what Ctrl+Home and Down would, at both ends and for
// numbers out of range; Select all what Ctrl+Home then Shift+Ctrl+End would.
TEST(FindCommands, GoToLineAndSelectAllLeaveWhatTheirKeysLeave) {
  CodePageScope scope(932);
  struct Doc {
    const char* name;
    std::vector<std::string> lines;
  };
  for (const Doc& d : {Doc{"empty", {}}, Doc{"one line", {"\tab\x95\x5C"}},
                       Doc{"lines", {"abc", "\tx", "", "\x95\x5C\x95\x5C", "end"}}}) {
    SCOPED_TRACE(d.name);
    const auto start = [&](Engine& e) {
      if (d.lines.empty()) e.LoadBytes("");
      else e.Load(d.lines);
      e.ed.ExecuteKey(VkEnd, ssCtrl);
      e.ed.ExecuteKey(VkLeft, ssShift);  // a selection and a display column to leave
    };
    const int count = static_cast<int>(std::max<size_t>(d.lines.size(), 1));
    for (long long row : {0LL, 1LL, static_cast<long long>(count) - 1, -3LL, 1LL << 40}) {
      SCOPED_TRACE(row);
      Engine keys, moved;
      start(keys);
      start(moved);
      keys.ed.ExecuteKey(VkHome, ssCtrl);
      for (long long i = 0; i < std::min<long long>(row, count); ++i) keys.ed.ExecuteKey(VkDown, {});
      moved.ed.MoveToRow(row);
      EXPECT_EQ(Snapshot(moved.ed), Snapshot(keys.ed));
      moved.ed.KeyPressed(0x95);  // a lead byte left waiting is dropped by the next go-to
      moved.ed.MoveToRow(row);
      EXPECT_EQ(moved.ed.FLeadByte, 0);
      EXPECT_EQ(moved.ed.FCaretRow, std::clamp<long long>(row, 0, count - 1));
      EXPECT_EQ(moved.ed.FCaretCol, 1);
    }
    Engine keys, all;
    start(keys);
    start(all);
    keys.ed.ExecuteKey(VkHome, ssCtrl);
    keys.ed.ExecuteKey(VkEnd, ssShift | ssCtrl);
    all.ed.SelectAll();
    EXPECT_EQ(Snapshot(all.ed), Snapshot(keys.ed));
    EXPECT_EQ(all.ed.FSelStart, (TTextPos{0, 1}));
    EXPECT_EQ(all.ed.FSelEnd, CaretOf(all.ed));
    EXPECT_EQ(all.ed.GetText(all.ed.FSelStart, all.ed.FSelEnd), d.lines.empty() ? "" : all.ed.Lines().Text().substr(0, all.ed.Lines().Text().size() - 2));
  }
}

// Every change of the lines moves the revision; caret moves and selection do not.
TEST(FindCommands, RevisionFollowsChangesOfTheLines) {
  CodePageScope scope(932);
  Engine e;
  e.Load({"abc"});
  std::uint64_t seen = e.ed.Revision();
  const auto changed = [&] {
    const bool moved = e.ed.Revision() != seen;
    seen = e.ed.Revision();
    return moved;
  };
  e.ed.ExecuteKey(VkRight, ssShift);
  e.ed.SelectAll();
  e.ed.MoveToRow(0);
  EXPECT_FALSE(changed());
  e.ed.KeyPressed('x');
  EXPECT_TRUE(changed());
  e.ed.Undo({});
  EXPECT_TRUE(changed());
  e.ed.Redo({});
  EXPECT_TRUE(changed());
  e.LoadBytes("other");
  EXPECT_TRUE(changed());
}

}  // namespace
}  // namespace dbcs::testing
