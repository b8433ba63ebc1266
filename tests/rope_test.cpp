// The tree that holds long lines, against a plain string: slices, joins,
// pieces, and the summaries that find character boundaries and display cells.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/CodePage.h"
#include "platform/LargeBuffer.h"
#include "platform/Rope.h"
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

constexpr int kTab = 4;

// Reading from the start: whether byte i (0-based) is a trail byte, and the
// cells before i, by the plain rule.
struct Plain {
  static bool Trail(const std::string& s, size_t i) {
    bool trail = false;
    for (size_t k = 0; k < i; ++k) trail = !trail && IsLeadByte(static_cast<unsigned char>(s[k]));
    return trail;
  }
  static long long CellsBefore(const std::string& s, size_t i) {
    long long cells = 0;
    bool trail = false;
    for (size_t k = 0; k < i; ++k) {
      cells += s[k] == '\t' && !trail ? kTab : 1;
      trail = !trail && IsLeadByte(static_cast<unsigned char>(s[k]));
    }
    return cells;
  }
};

class RopeTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    SetCodePage(GetParam());
    TSizeTuning small;
    small.TreePieceBytes = 64;
    SetSizeTuningForTesting(small);
  }
  void TearDown() override {
    SetSizeTuningForTesting({});
    SetCodePage(932);
  }
  // Bytes rich in what the summaries track: lead bytes, runs of them, TABs.
  static std::string Bytes(std::mt19937& rng, size_t n) {
    static const char kinds[] = {'a', '\t', '\x82', '\xA0', '\x81', '\xFC', '\x09', 'z', '\x95'};
    std::string s;
    while (s.size() < n) {
      if (rng() % 16 == 0) s.append(rng() % 9, '\x82');  // a run of lead bytes
      s.push_back(kinds[rng() % sizeof kinds]);
    }
    s.resize(n);
    return s;
  }
  static void ExpectSame(const TRope& r, const std::string& s) {
    ASSERT_EQ(r.Size(), s.size());
    ASSERT_EQ(r.Text(), s);
    r.CheckInvariants();
    const TRunSummary sum = r.Summary();
    EXPECT_EQ(static_cast<long long>(s.size()) + (kTab - 1) * sum.Tabs[0], Plain::CellsBefore(s, s.size()));
  }
};

TEST_P(RopeTest, RandomSlicesAndJoinsMatchAString) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  std::string model = Bytes(rng, 3000);
  TRope rope = TRope::Copy(model);
  ExpectSame(rope, model);
  for (int step = 0; step < 600; ++step) {
    const size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
    switch (rng() % 4) {
      case 0: {  // insert typed or pasted bytes
        const std::string text = Bytes(rng, rng() % 3 ? 1 + rng() % 3 : rng() % 400);
        rope = TRope::Join(TRope::Join(rope.Slice(0, at), TRope::Copy(text)), rope.Slice(at, SIZE_MAX));
        model.insert(at, text);
        break;
      }
      case 1: {  // delete a range
        const size_t n = rng() % 200;
        rope = TRope::Join(rope.Slice(0, at), rope.Slice(at + n, SIZE_MAX));
        model.erase(std::min(at, model.size()), n);
        break;
      }
      case 2: {  // split and join back, as Enter then Backspace do
        rope = TRope::Join(rope.Slice(0, at), rope.Slice(at, SIZE_MAX));
        break;
      }
      default: {  // a slice of the line, kept apart, and the line again
        const size_t n = rng() % 500;
        const TRope part = rope.Slice(at, n);
        ExpectSame(part, model.substr(std::min(at, model.size()), n));
        break;
      }
    }
    ExpectSame(rope, model);
    if (model.empty()) continue;
    // Every summary question at random offsets.
    for (int q = 0; q < 8; ++q) {
      const size_t i = rng() % model.size();
      const TRope::TPieceAt p = rope.PieceAt(i);
      ASSERT_LE(p.Start, i);
      ASSERT_LT(i, p.Start + p.Bytes.size());
      ASSERT_EQ(p.Bytes, std::string_view(model).substr(p.Start, p.Bytes.size()));
      ASSERT_EQ(p.Inside, Plain::Trail(model, p.Start)) << "piece at " << p.Start;
      ASSERT_EQ(static_cast<long long>(p.Start) + (kTab - 1) * p.TabsBefore, Plain::CellsBefore(model, p.Start));
      const long long cells = 1 + static_cast<long long>(rng() % (model.size() * 2));
      const TRope::TPieceAt b = rope.PieceBelowCells(cells, kTab);
      const long long before = static_cast<long long>(b.Start) + (kTab - 1) * b.TabsBefore;
      ASSERT_EQ(before, Plain::CellsBefore(model, b.Start));
      ASSERT_LT(before, cells);
      const bool last = b.Start + b.Bytes.size() == model.size();
      if (!last) {
        ASSERT_GE(Plain::CellsBefore(model, b.Start + b.Bytes.size()), cells);
      }
    }
  }
  EXPECT_LT(rope.Depth(), 64);
}

// Every string of up to 7 bytes over lead bytes, other high bytes, TABs and
// ASCII, from both start states: the summary and any split of it combined
// agree with reading byte by byte.
TEST_P(RopeTest, SummariesOfShortStringsMatchAPlainReading) {
  const char alphabet[] = {'\x81', '\xFC', '\t', 'A', '\x80', '\xA0'};
  constexpr size_t kinds = sizeof alphabet;
  auto plain = [](const std::string& s, bool inside) {
    long long tabs = 0;
    bool trail = inside;
    for (char c : s) {
      tabs += c == '\t' && !trail;
      trail = !trail && IsLeadByte(static_cast<unsigned char>(c));
    }
    return std::pair{tabs, trail};
  };
  for (size_t len = 0; len <= 7; ++len) {
    size_t count = 1;
    for (size_t k = 0; k < len; ++k) count *= kinds;
    for (size_t code = 0; code < count; ++code) {
      std::string s;
      for (size_t c = code, k = 0; k < len; ++k, c /= kinds) s.push_back(alphabet[c % kinds]);
      const TRunSummary whole = TRunSummary::Of(s.data(), s.size());
      for (int state = 0; state < 2; ++state) {
        const auto [tabs, inside] = plain(s, state == 1);
        ASSERT_EQ(whole.Tabs[state], tabs) << testing::PrintToString(s) << " state " << state;
        ASSERT_EQ(whole.Inside[state], inside) << testing::PrintToString(s) << " state " << state;
      }
      if (len > 5) continue;
      for (size_t cut = 0; cut <= len; ++cut) {
        const TRunSummary joined =
            TRunSummary::Of(s.data(), cut).Then(TRunSummary::Of(s.data() + cut, len - cut));
        for (int state = 0; state < 2; ++state) {
          ASSERT_EQ(joined.Tabs[state], whole.Tabs[state]) << testing::PrintToString(s) << " cut " << cut;
          ASSERT_EQ(joined.Inside[state], whole.Inside[state]) << testing::PrintToString(s) << " cut " << cut;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, RopeTest, ::testing::Values(932, 936, 949, 950, 1252));

// Typing one byte after another, and Enter and its join back many times,
// leave the pieces as few as before: bytes typed in a row share a piece and
// a split piece is whole again after the join.
TEST(Rope, TypingAndSplitJoinPairsKeepThePiecesFew) {
  SetCodePage(932);
  TSizeTuning small;
  small.TreePieceBytes = 1024;
  SetSizeTuningForTesting(small);
  std::string model(20000, 'x');
  auto text = ChunkFromText(model);
  TRope rope = TRope::View(text, 0, model.size());
  const size_t pieces = rope.Pieces();
  for (int i = 0; i < 200; ++i)
    rope = TRope::Join(TRope::Join(rope.Slice(0, 5000 + i), TRope::Copy("k")), rope.Slice(5000 + i, SIZE_MAX));
  EXPECT_LE(rope.Pieces(), pieces + 3);
  const size_t typed = rope.Pieces();
  for (int i = 0; i < 1000; ++i) rope = TRope::Join(rope.Slice(0, 777), rope.Slice(777, SIZE_MAX));
  EXPECT_LE(rope.Pieces(), typed + 1);
  model.insert(5000, std::string(200, 'k'));
  EXPECT_EQ(rope.Text(), model);
  SetSizeTuningForTesting({});
}

// A tree is freed with its last user: its nodes and the text its pieces
// view, however many pieces it has, and after slices and joins of it.
TEST(Rope, TheLastUserOfATreeFreesItsNodesAndItsText) {
  SetCodePage(932);
  TSizeTuning small;
  small.TreePieceBytes = 1024;
  SetSizeTuningForTesting(small);
  for (size_t n : {size_t{1000}, size_t{1025}, size_t{5000}}) {
    std::weak_ptr<const ByteChunk> text;
    {
      std::shared_ptr<const ByteChunk> chunk = ChunkFromText(std::string(n, 'x'));
      text = chunk;
      TRope rope = TRope::View(chunk, 0, n);
      TRope edited = TRope::Join(rope.Slice(0, n / 3), TRope::Join(TRope::Copy("k"), rope.Slice(n / 3, SIZE_MAX)));
      EXPECT_EQ(edited.Size(), n + 1);
    }
    EXPECT_TRUE(text.expired()) << "a tree of " << n << " bytes in pieces of 1024 is never freed";
  }
  SetSizeTuningForTesting({});
}

}  // namespace
}  // namespace dbcs
