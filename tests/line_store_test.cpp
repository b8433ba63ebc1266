// The line store: splitting text into lines and joining them, tab expansion,
// the engine's fresh and cleared state, loading files, and the block-based list
// under long runs of edits checked against a plain vector.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CaseName.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "platform/SizeTuning.h"
#include "platform/AllocationFaults.h"
#include "platform/LargeBuffer.h"

namespace dbcs::testing {
namespace {

using Lines = std::vector<std::string>;

Lines ListLines(const TStringList& l) {
  Lines out;
  for (int i = 0; i < l.Count(); ++i) out.emplace_back(l.Get(i));
  return out;
}

struct SplitCase {
  const char* name;
  std::string text;
  Lines lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

const SplitCase kSplitCases[] = {
    {"Empty", "", {}},
    {"NoBreak", "abc", {"abc"}},
    {"FinalCrLfAddsNoLine", "abc\r\n", {"abc"}},
    {"CrLf", "abc\r\ndef\r\n", {"abc", "def"}},
    {"Lf", "abc\ndef\n", {"abc", "def"}},
    {"Cr", "abc\rdef\r", {"abc", "def"}},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
    {"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
    {"OnlyCrLf", "\r\n", {""}},
    {"TwoCrLf", "\r\n\r\n", {"", ""}},
    {"LoneCr", "\r", {""}},
    {"TwoLf", "\n\n", {"", ""}},
    {"ZeroInMiddle", std::string("abc\0def", 7), {"abc"}},
    {"ZeroFirst", std::string("\0abc", 4), {}},
    {"ZeroAfterBreak", std::string("a\r\n\0b\r\n", 7), {"a"}},
    {"ZeroAfterCr", std::string("a\r\0\nb", 5), {"a"}},
    {"BomKept", "\xEF\xBB\xBF" "abc\r\n", {"\xEF\xBB\xBF" "abc"}},
    {"BreakAfterLeadByteStillSplits", "\x82\rA\x82\nB", {"\x82", "A\x82", "B"}},
    {"TabsAndHighBytesPass", "\t\x82\xA0\xFF\x7F", {"\t\x82\xA0\xFF\x7F"}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {
 protected:
  CodePageScope codePage{932};
};

TEST_P(SplitTest, StoreSplitsAndFileLoadsTheSame) {
  const SplitCase& c = GetParam();
  TStringList l;
  l.Add("old");
  l.SetText(c.text);
  EXPECT_EQ(ListLines(l), c.lines);
  l.CheckInvariants();

  // The engine loads a file split the same way, with one empty line for none.
  Engine e;
  e.LoadBytes(c.text);
  EXPECT_EQ(LinesOf(e.ed), c.lines.empty() ? Lines{""} : c.lines);
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 1}));
  e.ed.Lines().CheckInvariants();
}

INSTANTIATE_TEST_SUITE_P(Table, SplitTest, ::testing::ValuesIn(kSplitCases), CaseName());

TEST(LineStoreText, JoinsWithCrLfAfterEveryLine) {
  const struct {
    Lines lines;
    std::string text;
  } cases[] = {
      {{}, ""}, {{""}, "\r\n"}, {{"", ""}, "\r\n\r\n"}, {{"a", "b"}, "a\r\nb\r\n"}, {{"\t\x82"}, "\t\x82\r\n"},
  };
  for (const auto& c : cases) {
    TStringList l;
    for (const std::string& s : c.lines) l.Add(s);
    EXPECT_EQ(l.Text(), c.text);
    std::string appended = "x";
    l.AppendText(appended, 0, l.Count());
    EXPECT_EQ(appended, "x" + c.text);
  }
}

TEST(ExpandTabs, ReplacesEachTabByFourSpacesUnlessItIsATrailByte) {
  const struct {
    int page;
    std::string in, out;
  } cases[] = {
      {1252, "a\tb", "a    b"},
      {1252, "\t\t", "        "},
      {1252, "xyz\t", "xyz    "},
      {1252, "plain", "plain"},
      {1252, "", ""},
      {1252, "\x82\t", "\x82    "},  // single-byte page: no trail bytes
      {932, "\x82\xA0\t", "\x82\xA0    "},
      {932, "\x82\t", "\x82\t"},
      {932, "\x82\x82\t", "\x82\x82    "},
      {932, "\x82\x82\x82\t", "\x82\x82\x82\t"},
      {932, "\t\x82", "    \x82"},
      {936, "\xFE\t", "\xFE\t"},
  };
  for (const auto& c : cases) {
    CodePageScope cp(c.page);
    EXPECT_EQ(ExpandTabs(c.in), c.out) << c.page << ' ' << c.in;
    EXPECT_EQ(ExpandedLength(c.in), static_cast<long long>(c.out.size())) << c.page << ' ' << c.in;
  }
}

class EngineState : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
};

TEST_F(EngineState, NewEngine) {
  Engine e;
  ExpectClearState(e.ed);
  EXPECT_TRUE(e.ed.FClearRedo);
  EXPECT_EQ(e.ed.FAnchor, (TTextPos{0, 0}));
  EXPECT_EQ(e.ed.LineBitmap()->Width(), 0);
  EXPECT_EQ(e.ed.LineBitmap()->Height(), 0);
  EXPECT_EQ(e.box.invalidations, 0);
  const std::string& path = e.ed.KeyPath();
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.substr(path.size() - 3), "kbd");
  EXPECT_EQ(path.find('.', path.rfind('/') + 1), std::string::npos) << path;
  int bound = 0;
  for (int k = 0; k < 256; ++k) bound += e.ed.KeyTableEntry(static_cast<std::uint8_t>(k)) != nullptr;
  EXPECT_EQ(bound, 15);
}

TEST_F(EngineState, ClearFreesBothHistoriesAndDropsAPendingLeadByte) {
  Engine e;
  for (char c : std::string("abc\rdef")) e.ed.KeyPressed(static_cast<std::uint8_t>(c));
  e.ed.ExecuteKey(VkLeft, ssShift);
  e.ed.KeyPressed(0x82);  // deletes the selected f, then waits for a trail byte
  e.ed.Undo({});
  e.ed.Undo({});
  ASSERT_GT(e.ed.UndoStack().Count(), 0u);
  ASSERT_GT(e.ed.RedoStack().Count(), 0u);
  ASSERT_EQ(e.ed.FLeadByte, 0x82);
  e.ed.Clear();
  ExpectClearState(e.ed);
  e.ed.Undo({});
  e.ed.Redo({});
  ExpectClearState(e.ed);
  e.ed.KeyPressed('x');
  EXPECT_EQ(LinesOf(e.ed), Lines{"x"});
}

TEST_F(EngineState, LoadReplacesDocumentAndForgetsHistory) {
  Engine e;
  for (char c : std::string("ab\rcd")) e.ed.KeyPressed(static_cast<std::uint8_t>(c));
  e.ed.Undo({});
  e.ed.ExecuteKey(VkHome, ssShift);
  e.ed.KeyPressed(0x82);  // deletes the selection, then waits for a trail byte
  e.LoadBytes("abc\r\ndef\r\n");
  EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "def"}));
  EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 1}));
  EXPECT_FALSE(e.ed.FSelecting);
  EXPECT_EQ(e.ed.FSelStart, (TTextPos{0, 1}));
  EXPECT_EQ(e.ed.FSelEnd, (TTextPos{0, 1}));
  EXPECT_EQ(e.ed.UndoStack().Count(), 0u);
  EXPECT_EQ(e.ed.RedoStack().Count(), 0u);
  EXPECT_EQ(e.ed.FLeadByte, 0);
  EXPECT_TRUE(e.ed.FClearRedo);
  e.ed.Undo({});
  e.ed.Redo({});
  EXPECT_EQ(LinesOf(e.ed), (Lines{"abc", "def"}));
  e.ed.KeyPressed('A');  // the dropped lead byte does not pair with it
  EXPECT_EQ(LinesOf(e.ed), (Lines{"Aabc", "def"}));
}

TEST_F(EngineState, LoadsLongLinesAndManyLinesExactly) {
  // Lines longer than a packed block may hold, lines across block seams, and
  // CR LF pairs at the seams.
  std::string text;
  Lines want;
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    size_t len = i % 997 == 0 ? 300000 + static_cast<size_t>(i) : rng() % 40;
    std::string line(len, static_cast<char>('a' + i % 26));
    if (len > 3) line[1] = '\t', line[2] = '\x82';
    want.push_back(line);
    text += line;
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  Engine e;
  e.LoadBytes(text);
  ASSERT_EQ(e.ed.LineCount(), 5000);
  EXPECT_TRUE(LinesOf(e.ed) == want);
  EXPECT_TRUE(e.ed.Lines().Text() == Joined(want));
  e.ed.Lines().CheckInvariants();
  EXPECT_GT(e.ed.Lines().BlockCount(), 5u);
}

TEST(LineStoreLoad, FailedLoadLeavesTheLinesAlone) {
  TempDir dir;
  TStringList l;
  l.Add("keep");
  l.Add("me");
  EXPECT_THROW(l.LoadFromFile(dir.Path("missing")), EFOpenError);
  EXPECT_EQ(ListLines(l), (Lines{"keep", "me"}));
  l.LoadFromFile(dir.Write("f", "x\ny"));
  EXPECT_EQ(ListLines(l), (Lines{"x", "y"}));
}

TEST(LineStoreIndex, OutOfRangeRaisesTheListError) {
  TStringList l;
  l.Add("a");
  EXPECT_THROW(l.Get(1), EStringListError);
  EXPECT_THROW(l.Get(-1), EStringListError);
  EXPECT_THROW(l.Insert(3, "x"), EStringListError);
  EXPECT_THROW(l.Delete(1), EStringListError);
  EXPECT_THROW(l.Put(1, "x"), EStringListError);
  try {
    l.Get(7);
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "リストのインデックスが範囲を超えています (7)");
  }
  EXPECT_EQ(ListLines(l), Lines{"a"});
}

// Lines [from, from + n) joined by LF, as a deletion records them: read
// straight from packed text where it has LF line ends, line by line elsewhere.
std::string LfJoined(const TStringList& l, int from, int n) {
  std::string out(l.TextLength(from, n, "\n"), '?');
  if (l.WriteText(out.data(), from, n, "\n") != out.data() + out.size()) return "<length differs>";
  return out;
}

// Random edits on two line lists, each checked against a model as it goes. A
// model holds numbers standing for lines of a shared pool, so moving hundreds
// of thousands of lines stays cheap in instrumented builds too.
class ListsAgainstModels {
 public:
  enum Op { Insert, Delete, Put, Move, ReadText, AddMany, ClearSometimes };
  struct Options {
    std::vector<Op> mix;         // each step does one of these, picked at random
    bool inTurn = false;         // ... or taken in turn
    bool firstListOnly = false;  // steps edit the first list and move runs of it to the second
    std::function<int(int step)> longestMove = [](int) { return 20; };
    int longestRead = 1 << 30;
    int mostLines = 9000;        // that AddMany fills the two lists to
    int fullCheckEvery = 50;     // and after the last step: invariants and every line
    bool checkEachStep = false;  // invariants and one random line after every step
    bool compareWholeText = false;  // the first list's text at each full check
  };

  ListsAgainstModels(TStringList& a, TStringList& b, std::mt19937& rng, Options options)
      : lists_{&a, &b}, rng_(rng), o_(std::move(options)) {}

  // What list i holds before the run, line by line.
  void Expect(int i, std::string line) { models_[i].push_back(Pooled(std::move(line))); }
  size_t ModelSize(int i) const { return models_[i].size(); }
  int Pick(long long n) { return static_cast<int>(rng_() % static_cast<unsigned long long>(n)); }

  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      if (o_.firstListOnly && models_[0].empty()) break;
      SCOPED_TRACE("step " + std::to_string(step));
      const int on = o_.firstListOnly ? 0 : Pick(2);
      const Op op = o_.inTurn ? o_.mix[static_cast<size_t>(step) % o_.mix.size()]
                              : o_.mix[static_cast<size_t>(Pick(static_cast<long long>(o_.mix.size())))];
      Do(op, on, step);
      if (::testing::Test::HasFatalFailure()) return;
      for (int i : {0, 1}) ASSERT_EQ(lists_[i]->Count(), static_cast<int>(models_[i].size())) << "list " << i;
      if (step % o_.fullCheckEvery == 0) {
        CheckAll();
        if (::testing::Test::HasFatalFailure()) return;
      } else if (o_.checkEachStep) {
        for (int i : {0, 1}) ASSERT_NO_THROW(lists_[i]->CheckInvariants()) << "list " << i;
        if (!models_[on].empty()) {
          const int at = Pick(static_cast<long long>(models_[on].size()));
          ASSERT_EQ(lists_[on]->Get(at), LineAt(on, at));
        }
      }
    }
    CheckAll();
  }

 private:
  void Do(Op op, int on, int step) {
    TStringList& l = *lists_[on];
    std::vector<uint32_t>& m = models_[on];
    const int n = l.Count();
    switch (op) {
      case Insert: {
        const int at = Pick(n + 1);
        l.Insert(at, "i" + std::to_string(step));
        m.insert(m.begin() + at, Pooled("i" + std::to_string(step)));
        break;
      }
      case Delete:
        if (n > 0) {
          const int at = Pick(n);
          l.Delete(at);
          m.erase(m.begin() + at);
        }
        break;
      case Put:
        if (n > 0) {
          const int at = Pick(n);
          l.Put(at, "p" + std::to_string(step));
          m[static_cast<size_t>(at)] = Pooled("p" + std::to_string(step));
        }
        break;
      case Move: {
        // A run, often thousands of lines, into the list stepped on from the
        // other one; with the first list only, from it into the second.
        const int to = o_.firstListOnly ? 1 : on;
        std::vector<uint32_t>& mt = models_[to];
        std::vector<uint32_t>& mf = models_[1 - to];
        if (mf.empty()) break;
        const int from = Pick(static_cast<long long>(mf.size()));
        const int cnt = 1 + Pick(std::min(static_cast<int>(mf.size()) - from, o_.longestMove(step)));
        const int at = Pick(static_cast<long long>(mt.size()) + 1);
        lists_[to]->MoveFrom(at, *lists_[1 - to], from, cnt);
        mt.insert(mt.begin() + at, mf.begin() + from, mf.begin() + from + cnt);
        mf.erase(mf.begin() + from, mf.begin() + from + cnt);
        break;
      }
      case ReadText:
        if (n > 0) {
          const int from = Pick(n);
          const int cnt = Pick(std::min(n - from, o_.longestRead) + 1);
          std::string out = "<";
          l.AppendText(out, from, cnt);
          std::string want = "<", wantLf;
          for (int i = from; i < from + cnt; ++i) {
            want.append(LineAt(on, i)).append("\r\n");
            wantLf.append(LineAt(on, i)).append("\n");
          }
          ASSERT_TRUE(out == want) << "lines " << from << " + " << cnt;
          ASSERT_TRUE(LfJoined(l, from, cnt) == wantLf) << "lines " << from << " + " << cnt;
        }
        break;
      case AddMany:
        for (int k = 0; k < 200 && models_[0].size() + models_[1].size() < static_cast<size_t>(o_.mostLines); ++k) {
          l.Add("a" + std::to_string(k));
          m.push_back(Pooled("a" + std::to_string(k)));
        }
        break;
      case ClearSometimes:
        if (step % 500 == 7) {
          l.Clear();
          m.clear();
        }
        break;
    }
  }

  // Invariants and every line of both lists; with compareWholeText, the first
  // list's text as well.
  void CheckAll() {
    for (int i : {0, 1}) {
      ASSERT_NO_THROW(lists_[i]->CheckInvariants()) << "list " << i;
      ASSERT_EQ(lists_[i]->Count(), static_cast<int>(models_[i].size())) << "list " << i;
      for (int k = 0; k < lists_[i]->Count(); ++k) {
        if (lists_[i]->Get(k) != LineAt(i, k)) {
          ASSERT_EQ(lists_[i]->Get(k), LineAt(i, k)) << "list " << i << " line " << k;
        }
      }
    }
    if (o_.compareWholeText) {
      std::string want;
      for (uint32_t id : models_[0]) want.append(pool_[id]).append("\r\n");
      ASSERT_TRUE(lists_[0]->Text() == want);
    }
  }

  uint32_t Pooled(std::string line) {
    pool_.push_back(std::move(line));
    return static_cast<uint32_t>(pool_.size() - 1);
  }
  const std::string& LineAt(int i, int k) const { return pool_[models_[i][static_cast<size_t>(k)]]; }

  TStringList* lists_[2];
  std::mt19937& rng_;
  Options o_;
  std::vector<std::string> pool_;
  std::vector<uint32_t> models_[2];
};

// Bytes that are no line break and no zero, from a seed.
std::string LineBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'x');
  for (char& c : s) {
    do c = static_cast<char>(rng() & 0xFF);
    while (c == '\r' || c == '\n' || c == '\0');
  }
  return s;
}

// A long line changed again and again: random replacements (some long)
// match a string; the lines around it, in the same text, keep their bytes;
// and it can still be moved, deleted and shortened like any other line.
TEST(LineStoreLongLine, ChangedInPlaceMatchesAString) {
  const size_t length = (256 * SizeTuning().TreePieceBytes) + 3 * 4096 + 11;
  std::string model = LineBytes(length, 3);
  const Lines around = {"first", "second \x82\xA0", "third"};
  const std::string last = model.substr(0, 5000);
  TStringList l;
  l.SetText(around[0] + "\r\n" + around[1] + "\n" + model + "\r\n" + around[2] + "\r\n" + last);
  std::mt19937 rng(11);
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Near the start often, where the bytes before move, until the room in
    // front of the line runs out.
    const size_t pos = step % 3 ? rng() % (model.size() + 1) : rng() % 64;
    const size_t n = std::min<size_t>(rng() % 40, model.size() - pos);
    std::string text = step % 50 == 49 ? LineBytes(length / 5, step) : LineBytes(rng() % 30, step);
    l.ReplaceInLine(2, pos, n, text);
    model.replace(pos, n, text);
    ASSERT_EQ(l.Get(2).size(), model.size());
    if (step % 10 == 0) {
      ASSERT_TRUE(l.Get(2) == model);
      ASSERT_EQ(ListLines(l)[1], around[1]);
      ASSERT_EQ(l.Get(3), around[2]);
      l.CheckInvariants();
    }
  }
  ASSERT_TRUE(l.Get(2) == model);
  EXPECT_EQ(l.Get(0), around[0]);
  EXPECT_TRUE(l.Get(4) == last);

  // Moved to another list and back, edited there, then shortened until it is
  // an ordinary line.
  TStringList other;
  other.MoveFrom(0, l, 1, 3);
  other.ReplaceInLine(1, 0, 1, "A");
  model.replace(0, 1, "A");
  l.MoveFrom(1, other, 0, 3);
  l.CheckInvariants();
  ASSERT_TRUE(l.Get(2) == model);
  l.ReplaceInLine(2, 10, model.size() - 20, "middle");
  model.replace(10, model.size() - 20, "middle");
  l.Insert(2, "new");
  l.ReplaceInLine(3, 0, 0, "z");
  model.insert(0, "z");
  EXPECT_EQ(ListLines(l), (Lines{around[0], around[1], "new", model, around[2], last}));
  l.Delete(3);
  l.CheckInvariants();
  EXPECT_EQ(l.Get(3), around[2]);
  EXPECT_THROW(l.ReplaceInLine(3, 6, 0, "x"), std::out_of_range);
}

// The first change of a long line fails at each allocation it makes in turn:
// every failure leaves the lines as they were, with every byte.
TEST(LineStoreLongLine, FailingFirstChangeLeavesTheLinesAlone) {
  const std::string line = LineBytes((256 * SizeTuning().TreePieceBytes) + 9000, 5);
  const std::string text = "a\r\n" + line + "\r\nb\r\n";
  for (long long k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    TStringList l;
    l.SetText(text);
    faults::Arm(k, true);
    bool failed = false;
    try {
      l.ReplaceInLine(1, 100, 2, "xyz");
    } catch (const std::bad_alloc&) {
      failed = true;
    } catch (const EOutOfMemory&) {
      failed = true;
    }
    faults::Disarm();
    l.CheckInvariants();
    if (!failed) {
      EXPECT_TRUE(l.Get(1) == line.substr(0, 100) + "xyz" + line.substr(102));
      break;
    }
    ASSERT_TRUE(l.Text() == text);
  }
}

// Both parts of a long line put into another list, as Enter does, and the line
// then removed: each part changes (its first change takes its pages from the
// text the two share, including the page they meet on) without touching the
// other's bytes; so do parts of a line that has been changed in place.
TEST(LineStoreLongLine, PartsOfALongLineChangeApart) {
  const size_t length = 2 * (256 * SizeTuning().TreePieceBytes) + 5000;
  for (bool changedFirst : {false, true}) {
    SCOPED_TRACE(changedFirst ? "a line changed in place" : "a loaded line");
    std::string line = LineBytes(length, 9);
    TStringList l;
    l.SetText("a\r\n" + line + "\r\nb");
    if (changedFirst) {
      l.ReplaceInLine(1, 7, 1, "Q");
      line.replace(7, 1, "Q");
    }
    const size_t cut = (256 * SizeTuning().TreePieceBytes) + 1234;
    TStringList parts;
    parts.SetText("head\nshort\ntail");
    auto putPart = [&](int i, size_t pos, size_t n) {
      TNewLine part;
      part.Add(l.View(1), pos, n);
      parts.Put(i, std::move(part));
    };
    putPart(0, 0, cut);
    putPart(1, cut, 10);
    putPart(2, cut, length - cut);
    l.Splice(1, 1, parts, 0, 3);
    l.CheckInvariants();
    std::string head = line.substr(0, cut), tail = line.substr(cut);
    ASSERT_EQ(ListLines(l), (Lines{"a", head, tail.substr(0, 10), tail, "b"}));
    l.ReplaceInLine(1, cut - 1, 1, "H");
    head.replace(cut - 1, 1, "H");
    l.ReplaceInLine(3, 0, 1, "T");
    tail.replace(0, 1, "T");
    l.ReplaceInLine(1, 3, 0, "xyz");
    head.insert(3, "xyz");
    l.CheckInvariants();
    EXPECT_TRUE(l.Get(1) == head);
    EXPECT_TRUE(l.Get(3) == tail);
    EXPECT_EQ(l.Get(2), line.substr(cut, 10));
    EXPECT_THROW(l.View(9), EStringListError);
  }
}

// Long random runs of every list operation on two lists, compared with vectors
// after each step; blocks split, merge, move whole and get cut at both ends.
TEST(LineStoreOperations, RandomRunsMatchAVector) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    using L = ListsAgainstModels;
    TStringList a, b;
    L run(a, b, rng,
          {.mix = {L::Insert, L::Delete, L::Put, L::Move, L::Move, L::ReadText, L::AddMany, L::ClearSometimes},
           .longestMove = [&rng](int) { return rng() % 2 ? 3000 : 20; },
           .checkEachStep = true,
           .compareWholeText = true});
    // Start packed (split from one text) with lines across many blocks.
    std::string text;
    for (int i = 0; i < 6000; ++i) {
      const std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'x');
      text += line + (i % 2 ? "\n" : "\r\n");
      run.Expect(0, line);
    }
    a.SetText(text);
    run.Run(2000);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// Hundreds of blocks, so the block list itself is grouped: runs of hundreds of
// thousands of lines move between two lists, and single-line edits land all
// over them; both lists are compared with vectors as they go.
TEST(LineStoreOperations, ManyBlocksMoveAndEditLikeAVector) {
  std::mt19937 rng(99);
  using L = ListsAgainstModels;
  TStringList a, b;
  L run(a, b, rng,
        {.mix = {L::Insert, L::Delete, L::Put, L::Move, L::Move},
         .longestMove = [](int step) { return step % 7 == 0 ? 400000 : 50; },
         .fullCheckEvery = 500});
  // Lines long enough that blocks hold the usual number of lines, not the
  // many more that very short lines may share.
  std::string text;
  for (int i = 0; i < 700000; ++i) {
    std::string line = std::to_string(i % 1000);
    line.resize(15, '.');
    text += line + "\r\n";
    run.Expect(0, std::move(line));
  }
  a.SetText(text);
  EXPECT_GT(a.BlockCount(), 600u);
  run.Run(3000);
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// Calls f with each line of text split by the rules, one at a time, so texts
// of millions of lines need not be held as strings.
void ForEachReferenceLine(std::string_view text, const std::function<void(std::string_view)>& f) {
  text = text.substr(0, text.find('\0'));
  size_t i = 0;
  while (i < text.size()) {
    size_t e = i;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    f(text.substr(i, e - i));
    i = e;
    if (i < text.size()) i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
}

// Checks every line of l against the reference split of text; returns the count.
void ExpectSplitOf(const TStringList& l, std::string_view text) {
  int i = 0;
  bool same = true;
  ForEachReferenceLine(text, [&](std::string_view want) {
    if (same && (i >= l.Count() || l.Get(i) != want)) {
      ADD_FAILURE() << "line " << i << " differs";
      same = false;
    }
    ++i;
  });
  EXPECT_EQ(l.Count(), i);
  l.CheckInvariants();
}

// Texts of one line shape, the unit repeated, and mixes that put line breaks
// of every kind at every offset of the 64-byte words and pieces the text is
// split in.
std::string Repeat(std::string_view unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s.append(unit);
  return s;
}

std::string RandomText(size_t bytes, std::string_view alphabet, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(bytes, ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// Lines of random lengths up to maxLen, with all three breaks.
std::string RandomLines(size_t bytes, size_t maxLen, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < bytes) {
    s.append(rng() % (maxLen + 1), static_cast<char>('a' + rng() % 26));
    const unsigned k = rng() % 3;
    s.append(k == 0 ? "\r\n" : k == 1 ? "\n" : "\r");
  }
  return s;
}

struct ShapeCase {
  const char* name;
  std::function<std::string()> text;
};

const ShapeCase kShapes[] = {
    {"OnlyLf", [] { return Repeat("\n", 300000); }},
    {"OnlyCr", [] { return Repeat("\r", 300000); }},
    {"OnlyCrLf", [] { return Repeat("\r\n", 300000); }},
    {"OneByteLines", [] { return Repeat("a\n", 300000); }},
    {"LfCrPairsAreTwoBreaks", [] { return Repeat("\n\r", 100000); }},
    {"CrCrLf", [] { return Repeat("x\r\r\n", 100000); }},
    {"BreaksOnly", [] { return RandomText(400000, "\r\n", 1); }},
    {"BreaksAndLetters", [] { return RandomText(400000, "\r\nab", 2); }},
    {"LeadBytesBeforeBreaks", [] { return RandomText(400000, "\r\n\x82\x82\x82\xA0", 3); }},
    {"ShortLines", [] { return RandomLines(400000, 40, 4); }},
    {"LinesAroundTheReadingLimit", [] { return RandomLines(800000, 70, 5); }},
    {"MediumLines", [] { return RandomLines(800000, 1500, 6); }},
    {"LongLines", [] { return RandomLines(3000000, 200000, 7); }},
    {"EmptyRunsBetweenLongLines",
     [] { return Repeat("\n", 20000) + std::string(70000, 'w') + Repeat("\r\n", 20000) + std::string(300, 'v'); }},
    {"NoFinalBreak", [] { return Repeat("ab\n", 50000) + "end"; }},
    {"FinalLoneCr", [] { return Repeat("\n", 50000) + "z\r"; }},
    // CR LF lines, read back whole where a run has no other break: one lone
    // LF or CR, at each place in a 16-byte stretch, makes a run that has.
    // Stretches of blocks with and without them.
    {"CrLfLinesWithLoneBreaks",
     [] {
       std::string text;
       for (int i = 0; i < 20000; ++i) {
         text += std::string(static_cast<size_t>(i % 23), 'c');
         const bool lone = i / 3000 % 2 == 0;
         text += lone && i % 97 == 5 ? "\n" : lone && i % 89 == 7 ? "\r" : "\r\n";
       }
       return text;
     }},
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class LineShapes : public ::testing::TestWithParam<ShapeCase> {};

// Split from a text and loaded from a file, each shape gives exactly the lines
// of the rules; the lines read back the same one by one, in runs, and as text,
// and stay right through edits that cut, move and change packed blocks.
TEST_P(LineShapes, SplitLoadReadAndEditLikeAVector) {
  const std::string text = GetParam().text();
  TStringList split;
  split.SetText(text);
  ExpectSplitOf(split, text);

  TempDir dir;
  TStringList loaded;
  loaded.LoadFromFile(dir.Write("shape.txt", text));
  ExpectSplitOf(loaded, text);

  Lines model;
  ForEachReferenceLine(text, [&](std::string_view l) { model.emplace_back(l); });
  ASSERT_TRUE(loaded.Text() == Joined(model));
  std::string lf;
  for (const std::string& l : model) lf += l + "\n";
  ASSERT_TRUE(LfJoined(loaded, 0, loaded.Count()) == lf);
  std::mt19937 rng(11);
  using L = ListsAgainstModels;
  TStringList other;
  L run(loaded, other, rng,
        {.mix = {L::Put, L::Delete, L::Insert, L::Move, L::ReadText},
         .inTurn = true,
         .firstListOnly = true,
         .longestMove = [](int) { return 5000; },
         .longestRead = 3000});
  for (std::string& l : model) run.Expect(0, std::move(l));
  run.Run(300);
}

INSTANTIATE_TEST_SUITE_P(Table, LineShapes, ::testing::ValuesIn(kShapes), CaseName());

// A file large enough to be read on a second thread while it is split, with
// breaks of every kind at every offset, so pieces end between a CR and its LF.
TEST(LineStoreLoad, LargeFileOfMixedBreaksLoadsExactly) {
  const std::string text = RandomText(size_t{20} << 20, "\r\n\r\nabcdefghijklmnopqrstuvwxyz\x82", 8);
  TempDir dir;
  TStringList l;
  l.LoadFromFile(dir.Write("big.txt", text));
  // Whole, as text; and line by line at a spread of places.
  std::string want;
  want.reserve(text.size() * 2);
  int count = 0;
  ForEachReferenceLine(text, [&](std::string_view line) {
    want.append(line).append("\r\n");
    ++count;
  });
  ASSERT_EQ(l.Count(), count);
  EXPECT_TRUE(l.Text() == want);
  int i = 0;
  ForEachReferenceLine(text, [&](std::string_view line) {
    if (i % 997 == 0) {
      EXPECT_EQ(l.Get(i), line) << "line " << i;
    }
    ++i;
  });
  l.CheckInvariants();
}

// The index of very short lines takes a small fraction of a byte a line, and
// that of ordinary lines a few bytes: a file of only line breaks costs little
// more than its own size.
TEST(LineStoreLoad, IndexStaysSmallForShortLines) {
  const struct {
    const char* name;
    std::string text;
    double maxBytesPerLine;
  } cases[] = {
      {"lf", Repeat("\n", 2 << 20), 0.1},
      {"cr", Repeat("\r", 2 << 20), 0.1},
      {"crlf", Repeat("\r\n", 2 << 20), 0.1},
      {"one byte", Repeat("a\n", 2 << 20), 0.1},
      {"ten bytes", Repeat("abcdefghi\n", 1 << 20), 0.6},
      {"sixty bytes", RandomLines(32 << 20, 120, 9), 3},
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    ASSERT_GT(l.Count(), 0) << c.name;
    const double perLine = static_cast<double>(l.IndexBytes()) / l.Count();
    EXPECT_LE(perLine, c.maxBytesPerLine) << c.name;
  }
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

class LineStoreLimits : public ::testing::Test {
 protected:
  void TearDown() override { SetLineLimitsForTesting({0, 0}); }
};

// A line exactly as long as the limit loads, whatever its break, and one byte
// more raises the out-of-memory error with the lines left alone; the same for
// the number of lines, in blocks of short lines and of long ones.
TEST_F(LineStoreLimits, HoldAtTheirEdgesWhenLoading) {
  TempDir dir;
  const long long kLen = 300;
  for (const char* brk : {"\r\n", "\n", "\r", ""}) {
    for (long long extra : {0, 1}) {
      SCOPED_TRACE(std::string("break ") + (brk[0] == '\r' ? (brk[1] ? "CRLF" : "CR") : brk[0] ? "LF" : "none") +
                   " extra " + std::to_string(extra));
      SetLineLimitsForTesting({kLen, 0});
      // Ordinary lines around it, and the long one between them and last.
      const std::string longLine(static_cast<size_t>(kLen + extra), 'x');
      const std::string after = *brk ? "b\r\n" : "";
      for (const std::string& text : {"a\n" + longLine + brk + after, Repeat("\n", 70000) + longLine + brk}) {
        TStringList l;
        l.Add("keep");
        if (extra) {
          EXPECT_THROW(l.SetText(text), EOutOfMemory);
          EXPECT_THROW(l.LoadFromFile(dir.Write("limit.txt", text)), EOutOfMemory);
          EXPECT_EQ(ListLines(l), Lines{"keep"});
        } else {
          l.LoadFromFile(dir.Write("limit.txt", text));
          ExpectSplitOf(l, text);
        }
      }
    }
  }
  for (const std::string& unit : {std::string("\n"), std::string(100, 'y') + "\r\n"}) {
    for (int lines : {5000, 20000}) {
      const std::string text = Repeat(unit, static_cast<size_t>(lines) * unit.size());
      SetLineLimitsForTesting({0, lines});
      TStringList l;
      l.LoadFromFile(dir.Write("count.txt", text));
      EXPECT_EQ(l.Count(), lines);
      SetLineLimitsForTesting({0, lines - 1});
      TStringList m;
      m.Add("keep");
      EXPECT_THROW(m.LoadFromFile(dir.Write("count.txt", text)), EOutOfMemory);
      EXPECT_EQ(ListLines(m), Lines{"keep"});
    }
  }
}

// An allocation that fails anywhere in a load, of a small file or of one read
// on a second thread, leaves the lines as they were; the next load works.
TEST(LineStoreLoad, AllocationFailingPartWayLeavesTheLinesAlone) {
  TempDir dir;
  const std::string small = dir.Write("small.txt", RandomLines(200000, 80, 12));
  const std::string big = dir.Write("big.txt", RandomLines(size_t{20} << 20, 80, 13));
  for (const std::string& path : {small, big}) {
    faults::Arm(0, false);
    {
      TStringList counted;
      counted.LoadFromFile(path);
    }
    const long long allocations = faults::Counted();
    faults::Disarm();
    ASSERT_GT(allocations, 2);
    for (long long n : {1LL, 2LL, 3LL, allocations / 3, allocations / 2, allocations - 1, allocations}) {
      for (bool sticky : {false, true}) {
        SCOPED_TRACE(path + " allocation " + std::to_string(n) + (sticky ? " and after" : ""));
        TStringList l;
        l.Add("keep");
        faults::Arm(n, sticky);
        // The allocator's own failure, or the one ReadWholeFile raises for it.
        std::exception_ptr error;
        try {
          l.LoadFromFile(path);
        } catch (...) {
          error = std::current_exception();
        }
        const bool threw = error != nullptr;
        const bool fired = faults::Fired();
        faults::Disarm();
        EXPECT_EQ(threw, fired);
        if (threw) {
          EXPECT_THROW(std::rethrow_exception(error), std::exception);
          EXPECT_EQ(ListLines(l), Lines{"keep"});
        }
        l.CheckInvariants();
      }
    }
    TStringList again;
    again.LoadFromFile(path);
    EXPECT_GT(again.Count(), 1000);
  }
}

// Sizes of the tree's pieces and of the shortest tree line, small and large
// against each other, so that parts, pieces and seams fall everywhere.
struct TreeSizes {
  size_t piece, treeLine;
};
const TreeSizes kTreeSizes[] = {{16, 16},  {16, 100},  {16, 5000},   {64, 16},    {64, 100},
                                {64, 5000}, {4096, 16}, {4096, 100}, {4096, 5000}};

TSizeTuning Tuned(const TreeSizes& s) {
  TSizeTuning t;
  t.TreePieceBytes = s.piece;
  t.TreeLineBytes = s.treeLine;
  return t;
}

// New lines put together from text and parts of short and long lines, put
// and inserted, with typing in between and the code page changing now and
// then: each holds exactly its bytes and is a tree exactly from the tree size.
TEST(LineStoreNewLine, PartsOfShortAndLongLinesMatchStrings) {
  for (const TreeSizes& sizes : kTreeSizes) {
    SCOPED_TRACE(::testing::Message() << "pieces " << sizes.piece << ", trees from " << sizes.treeLine);
    SmallSizesScope scope{Tuned(sizes)};
    CodePageScope codePage{932};
    std::mt19937 rng(static_cast<unsigned>(sizes.piece * 7 + sizes.treeLine));
    TStringList l;
    Lines model;
    for (int i = 0; i < 6; ++i) {
      model.push_back(LineBytes(rng() % 2 ? rng() % 30 : rng() % (3 * sizes.treeLine + 50), rng()));
      l.Add(std::string(model.back()));
    }
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE(::testing::Message() << "step " << step);
      TNewLine line;
      std::string want;
      for (int part = static_cast<int>(rng() % 4); part >= 0; --part) {
        if (rng() % 3 == 0) {
          const std::string text = LineBytes(rng() % 3 ? rng() % 4 : rng() % (2 * sizes.treeLine + 10), rng());
          line.Add(text);
          want += text;
        } else {
          const int row = static_cast<int>(rng() % model.size());
          const size_t size = model[row].size(), from = rng() % (size + 2), n = rng() % (size + 2);
          line.Add(l.View(row), from, n);
          if (from < size) want += model[row].substr(from, n);
        }
        ASSERT_EQ(line.Size(), want.size());
      }
      const int at = static_cast<int>(rng() % model.size());
      if (rng() % 2 && model.size() < 12) {
        l.Insert(at, std::move(line));
        model.insert(model.begin() + at, want);
      } else {
        l.Put(at, std::move(line));
        model[at] = want;
      }
      ASSERT_EQ(l.View(at).Tree() != nullptr, want.size() >= sizes.treeLine) << want.size() << " bytes";
      if (rng() % 5 == 0 && model.size() > 3) {
        const int row = static_cast<int>(rng() % model.size());
        l.Delete(row);
        model.erase(model.begin() + row);
      }
      if (rng() % 3 == 0) {
        const int row = static_cast<int>(rng() % model.size());
        const size_t pos = rng() % (model[row].size() + 1), n = std::min<size_t>(rng() % 3, model[row].size() - pos);
        const std::string text = LineBytes(rng() % 3, rng());
        l.ReplaceInLine(row, pos, n, text);
        model[row].replace(pos, n, text);
      }
      if (step % 37 == 36) {
        static const int kPages[] = {932, 936, 949, 950, 1252};
        SetCodePage(kPages[rng() % std::size(kPages)]);
        if (rng() % 2) {
          l.Resummarize();
          for (int row = 0; row < l.Count(); ++row)
            if (const TRope* tree = l.View(row).Tree()) {
              ASSERT_TRUE(tree->Summarized()) << "row " << row;
            }
        }
      }
      l.CheckInvariants();
      ASSERT_EQ(ListLines(l), model);
    }
  }
}

// Bytes typed one after another into a long line lie in order and share
// pieces: 10,000 of them add about one piece per piece size, wherever typed.
TEST(LineStoreNewLine, TypingIntoALongLineKeepsItsPiecesFew) {
  for (const TreeSizes& sizes : kTreeSizes) {
    SmallSizesScope scope{Tuned(sizes)};
    CodePageScope codePage{932};
    const std::string line(std::max(sizes.treeLine, 3 * sizes.piece) + 7, 'x');
    for (const size_t start : {size_t{0}, size_t{5}, line.size() / 2, line.size()}) {
      SCOPED_TRACE(::testing::Message() << "pieces " << sizes.piece << ", trees from " << sizes.treeLine
                                        << ", typed at " << start);
      TStringList l;
      l.SetText("a\n" + line + "\nb");
      const size_t before = l.View(1).Tree()->Pieces();
      std::string typed = line;
      for (size_t i = 0; i < 10000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        l.ReplaceInLine(1, start + i, 0, std::string_view(&c, 1));
        typed.insert(start + i, 1, c);
      }
      ASSERT_TRUE(l.Get(1) == typed);
      const TRope* tree = l.View(1).Tree();
      tree->CheckInvariants();
      EXPECT_LE(tree->Pieces(), before + 10000 / sizes.piece + 4) << before << " pieces before";
    }
  }
}

}  // namespace
}  // namespace dbcs::testing
