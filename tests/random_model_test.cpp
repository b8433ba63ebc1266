// Seeded random runs of text primitives, key commands and typed bytes, checked
// after every step against a plain reference model of lines, caret, selection
// and history. The total number of steps comes from DBCSEDIT_RANDOM_STEPS, or
// the build's default (a million in the normal build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "EditorModel.h"
#include "EngineTestSupport.h"

#ifndef DBCSEDIT_RANDOM_DEFAULT_STEPS
#define DBCSEDIT_RANDOM_DEFAULT_STEPS 1000000
#endif

namespace dbcs::testing {
namespace {

constexpr int kShards = 10;
constexpr long long kStepsPerSeed = 5000;

// Bytes that matter to the rules: letters, TAB, CR, LF, lead bytes of both
// ranges, bytes that are only ever trails, and other high bytes.
const std::string kAlphabet("ab \t\r\n\r\n\x82\x82\x81\x9F\xE0\xFC\xA0\x40\x7F\xFF\xFD");

std::string RandomText(std::mt19937& rng, size_t maxLen) {
  std::string s(rng() % (maxLen + 1), ' ');
  for (char& c : s) c = kAlphabet[rng() % kAlphabet.size()];
  return s;
}

long long TotalSteps() {
  if (const char* v = std::getenv("DBCSEDIT_RANDOM_STEPS"); v && *v) return std::atoll(v);
  return DBCSEDIT_RANDOM_DEFAULT_STEPS;
}

void RunSeed(unsigned seed, long long steps) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const bool large = seed % 5 == 0;
  TMemoryClipboard clipboard;
  ScopedClipboard useClipboard(&clipboard);
  Engine e;
  EditorModel m(ActiveCodePage().Number);
  {
    std::string start;
    const int lines = large ? 20000 : static_cast<int>(rng() % 30);
    for (int i = 0; i < lines; ++i) start += RandomText(rng, 12) + "\r\n";
    start.erase(std::remove(start.begin(), start.end(), '\0'), start.end());
    e.LoadBytes(start);
    m.Load(start);
  }
  const std::string startText = Joined(m.L);
  ASSERT_EQ(e.ed.Lines().Text(), startText);

  auto randomPos = [&]() -> TTextPos {
    int rows = static_cast<int>(m.L.size());
    int row = rng() % 50 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(rows + 2)) - 1
              : large && rng() % 2 ? std::clamp(m.caret.Row + static_cast<int>(rng() % 7) - 3, 0, rows - 1)
                                  : static_cast<int>(rng() % static_cast<unsigned>(rows));
    int len = row >= 0 && row < rows ? m.Len(row) : 0;
    return {row, static_cast<int>(rng() % static_cast<unsigned>(len + 3))};
  };
  static const std::uint8_t keys[] = {VkLeft, VkRight, VkUp, VkDown, VkHome, VkEnd, VkPrior, VkNext,
                                      VkBack, VkDelete, 'C', 'X', 'V', 'Z', 'Y', 'A', 16};
  for (long long step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const unsigned what = rng() % 100;
    const TTextPos before = m.caret;
    bool horizontal = false;
    if (what < 8) {
      TTextPos p = randomPos();
      std::string t = RandomText(rng, rng() % 10 == 0 ? 200 : 8);
      if (rng() % 40 == 0) t += '\0' + RandomText(rng, 3);
      e.ed.InsertText(p, t);
      m.Insert(p, t);
    } else if (what < 14) {
      TTextPos a = randomPos(), b = rng() % 3 ? TTextPos{a.Row + static_cast<int>(rng() % 3), static_cast<int>(rng() % 12)}
                                               : randomPos();
      ASSERT_EQ(e.ed.GetText(a, b), m.Get(a, b));
      e.ed.DeleteText(a, b);
      m.Delete(a, b);
    } else if (what < 20) {
      e.ed.Undo({});
      m.Undo();
    } else if (what < 24) {
      e.ed.Redo({});
      m.Redo();
    } else if (what < 62) {
      std::uint8_t vk = keys[rng() % std::size(keys)];
      std::uint8_t shift = static_cast<std::uint8_t>(rng() % 8);
      if (vk == 'C' || vk == 'X' || vk == 'V' || vk == 'Z' || vk == 'Y') shift |= rng() % 4 ? ssCtrl : 0;
      horizontal = vk == VkLeft || vk == VkRight || vk == VkHome || vk == VkEnd;
      e.ed.ExecuteKey(vk, shift);
      m.Key(vk, shift);
    } else if (what < 97) {
      std::uint8_t ch = rng() % 3 ? static_cast<std::uint8_t>(kAlphabet[rng() % kAlphabet.size()])
                                  : static_cast<std::uint8_t>(rng() % 256);
      e.ed.KeyPressed(ch);
      m.Typed(ch);
    } else {
      int delta = static_cast<int>(rng() % 5) - 2;
      e.ed.ScrollLines(delta);
      m.Scroll(delta);
    }
    const bool all = !large || step % 200 == 0;
    ExpectMatches(e.ed, m, all);
    if (::testing::Test::HasFatalFailure()) return;
    if (!large || step % 500 == 0) {
      ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
    }
    // A horizontal step from a character boundary lands on one.
    if (horizontal && m.Inside(before)) {
      ASSERT_FALSE(m.OnTrail(m.caret));
    }
  }
  ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
  ExpectMatches(e.ed, m, true);
  const std::string finalText = Joined(m.L);

  // Undo all the way back, then redo as many steps forward. (Steps undone
  // before the end stay on the redo stack, past the final text.)
  const size_t done = e.ed.UndoStack().Count();
  for (size_t k = 0; k < done; ++k) e.ed.Undo({});
  ASSERT_EQ(e.ed.UndoStack().Count(), 0u);
  ASSERT_EQ(e.ed.Lines().Text(), startText);
  for (size_t k = 0; k < done; ++k) e.ed.Redo({});
  ASSERT_EQ(e.ed.Lines().Text(), finalText);
  ASSERT_NO_THROW(e.ed.Lines().CheckInvariants());
}

class RandomAgainstModel : public ::testing::TestWithParam<int> {
 protected:
  CodePageScope codePage{932};
};

TEST_P(RandomAgainstModel, EveryStepMatches) {
  const long long total = TotalSteps();
  const long long seeds = std::max<long long>(1, total / kStepsPerSeed);
  long long run = 0;
  for (long long s = GetParam(); s < seeds; s += kShards) {
    RunSeed(static_cast<unsigned>(s), kStepsPerSeed);
    run += kStepsPerSeed;
    if (HasFatalFailure()) return;
  }
  RecordProperty("steps", std::to_string(run));
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomAgainstModel, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& i) { return "Shard" + std::to_string(i.param); });

}  // namespace
}  // namespace dbcs::testing
