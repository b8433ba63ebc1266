// Caret columns on long lines: the checkpoints kept along them give exactly
// the columns that reading the line from its start gives, before and after
// edits, and a caret command reads a bounded number of bytes however long the
// line is. The size thresholds are lowered (SmallSizesScope): MiB(n) is as
// many spans of checkpoints as n MiB hold in use, and such lines are changed in
// place as lines of n MiB are.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "EngineTestSupport.h"
#include "ReadFromStart.h"
#include "SmallSizesScope.h"
#include "TextSearch.h"
#include "platform/LargeBuffer.h"

namespace dbcs::testing {
namespace {

// A line of n bytes: text, TABs, double-byte characters (some with a TAB as
// their trail byte) and runs of lead bytes.
std::string MixedLine(size_t n, std::mt19937& rng) {
  std::string s;
  while (s.size() < n) {
    switch (rng() % 6) {
      case 0: s += "\x82\xA0"; break;
      case 1: s += '\t'; break;
      case 2: s += "\x81\t"; break;
      case 3: s.append(1 + rng() % 40, '\x82'); break;
      default: s += static_cast<char>('a' + rng() % 26); break;
    }
  }
  s.resize(n);
  return s;
}

// n MiB, scaled down as the sizes in force are.
size_t MiB(size_t n) { return (n << 20) / SmallSizesScope::kScale; }

class LongLines : public ::testing::TestWithParam<int> {
 protected:
  SmallSizesScope sizes;
  CodePageScope codePage{GetParam()};
  void ExpectColumns(const char* what) {
    const std::string_view line = e.ed.Line(e.ed.FCaretRow);
    ASSERT_EQ(e.ed.FDisplayCol, CellsBefore(line, e.ed.FCaretCol) + 1) << what;
    if (e.ed.FCaretCol <= static_cast<long long>(line.size())) {
      ASSERT_NE(ByteType(line, e.ed.FCaretCol.Value()), mbTrailByte) << what << ": the caret splits a character";
    }
  }
  // Puts the caret on a random character boundary of its line.
  void JumpTo(std::mt19937& rng) {
    const std::string_view line = e.ed.Line(e.ed.FCaretRow);
    PlaceCaret(e.ed, e.ed.FCaretRow, static_cast<long long>(1 + rng() % (line.size() + 1)));
  }
  Engine e;
};

TEST_P(LongLines, ColumnsMatchReadingFromTheStart) {
  std::mt19937 rng(7);
  // The second line holds a run of a million lead bytes in its middle.
  const std::string a = MixedLine(MiB(3), rng),
                    b = MixedLine(MiB(1), rng) + std::string(MiB(1) + 1, '\x82') + MixedLine(12345, rng);
  e.Load({a, b, "short"});
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int row = e.ed.FCaretRow;
    switch (rng() % 10) {
      case 0: e.ed.ExecuteKey(VkEnd, {}); ExpectColumns("End"); break;
      case 1: e.ed.ExecuteKey(VkHome, {}); ExpectColumns("Home"); break;
      case 2:
      case 3: {
        // Up or Down onto another line at the remembered column.
        const TCells display = e.ed.FDisplayCol;
        e.ed.ExecuteKey(rng() % 2 ? VkUp : VkDown, {});
        if (e.ed.FCaretRow != row) {
          const std::string_view line = e.ed.Line(e.ed.FCaretRow);
          ASSERT_EQ(e.ed.FCaretCol, ColumnFor(line, display)) << "Up/Down";
          ASSERT_EQ(e.ed.FDisplayCol, display);
        }
        break;
      }
      case 4: {
        // A jump to any character boundary, then a step either way.
        JumpTo(rng);
        ExpectColumns("jump");
        e.ed.ExecuteKey(rng() % 2 ? VkLeft : VkRight, {});
        ExpectColumns("step");
        break;
      }
      case 5:
        // A lead byte waits for its trail byte and changes nothing yet.
        e.ed.KeyPressed(static_cast<std::uint8_t>("a\t\x82"[rng() % 3]));
        if (e.ed.FLeadByte == 0) ExpectColumns("typed");
        break;
      case 6: {
        // At the document's start Backspace changes nothing, and the column
        // remembered from Up or Down stays.
        const bool atStart = e.ed.FCaretRow == 0 && e.ed.FCaretCol == 1;
        const TCells display = e.ed.FDisplayCol;
        e.ed.ExecuteKey(VkBack, {});
        if (atStart) {
          ASSERT_EQ(e.ed.FDisplayCol, display) << "Backspace at the start";
        } else {
          ExpectColumns("Backspace");
        }
        break;
      }
      case 7: {
        e.ed.FDisplayCol = static_cast<std::int64_t>(1 + rng() % MiB(5));
        e.ed.MoveToPoint({0, 0});
        const std::string_view line = e.ed.Line(e.ed.FCaretRow);
        ASSERT_EQ(e.ed.FCaretCol, ColumnFor(line, e.ed.FDisplayCol)) << "click";
        break;
      }
      case 8:
      case 9: {
        // The primitives at any byte: an insertion that leaves a lead byte
        // without its trail, a deletion that splits a character; then the
        // columns of the whole line, read anew, must match.
        const std::string_view line = e.ed.Line(row);
        const std::int32_t at = static_cast<std::int32_t>(1 + rng() % (line.size() + 1));
        if (rng() % 2) {
          const char* pieces[] = {"\x82", "\x81\t", "a\t", "\x82\xA0\x82", "\t\t\t"};
          e.ed.InsertText({row, at}, pieces[rng() % 5]);
        } else {
          const long long to = std::min<long long>(at + static_cast<long long>(rng() % 5), line.size() + 1);
          e.ed.DeleteText({row, at}, {row, static_cast<std::int32_t>(to)});
        }
        e.ed.ExecuteKey(VkEnd, {});
        ExpectColumns("End after an edit");
        JumpTo(rng);
        ExpectColumns("jump after an edit");
        break;
      }
    }
  }
}

// Once a line has been visited, a caret command on it reads about one span of
// checkpoints, wherever on the line it lands.
TEST_P(LongLines, ACaretCommandReadsABoundedNumberOfBytes) {
  std::mt19937 rng(11);
  e.Load({MixedLine(MiB(16), rng), MixedLine(MiB(16), rng)});
  e.ed.ExecuteKey(VkEnd, {});
  e.ed.ExecuteKey(VkDown, {});
  e.ed.ExecuteKey(VkEnd, {});
  const long long bound = 3 * static_cast<long long>(SizeTuning().TreePieceBytes);
  struct Command {
    const char* name;
    std::uint8_t key;
    TShiftState shift;
  };
  const Command commands[] = {{"End", VkEnd, {}},     {"Home", VkHome, {}},   {"ShiftEnd", VkEnd, ssShift},
                              {"Up", VkUp, {}},       {"Down", VkDown, {}},   {"Right", VkRight, {}},
                              {"Left", VkLeft, {}},   {"PageUp", VkPrior, {}}, {"PageDown", VkNext, {}}};
  for (int round = 0; round < 20; ++round) {
    for (const Command& c : commands) {
      const long long before = CellBytesRead();
      e.ed.ExecuteKey(c.key, c.shift);
      EXPECT_LE(CellBytesRead() - before, bound) << c.name << " at column " << e.ed.FCaretCol;
    }
    e.ed.FCaretCol = static_cast<std::int32_t>(1 + rng() % MiB(16));
    e.ed.UpdateDisplayCol();
  }
}

// An edit in the middle of a visited line keeps what was learnt past it:
// End afterwards reads about one span, not the half of the line after the edit.
TEST_P(LongLines, AnEditKeepsTheCheckpointsAfterIt) {
  std::mt19937 rng(5);
  e.Load({MixedLine(MiB(16), rng) + std::string(MiB(4) + 1, '\x82') + MixedLine(MiB(1), rng)});
  e.ed.ExecuteKey(VkEnd, {});
  const long long bound = 3 * static_cast<long long>(SizeTuning().TreePieceBytes);
  const std::string typed[] = {"a", "\t", "\x88\x9F", "\x82\xA0\t"};
  for (const std::string& text : typed) {
    PlaceCaret(e.ed, 0, static_cast<long long>(1 + rng() % MiB(8)));
    for (char c : text) e.ed.KeyPressed(static_cast<std::uint8_t>(c));
    e.ed.ExecuteKey(VkBack, {});
    const long long before = CellBytesRead();
    e.ed.ExecuteKey(VkEnd, {});
    EXPECT_LE(CellBytesRead() - before, bound) << "End after typing " << text.size() << " bytes";
    ExpectColumns("End");
  }
  // A lone lead byte, which changes the boundaries up to the next byte that is
  // no lead byte, and a long insertion, which is read as it goes in.
  const std::string pasted[] = {"\x82", "\x82\x82\x82", std::string(MiB(1), 'p'), MixedLine(MiB(3), rng)};
  for (const std::string& text : pasted) {
    JumpTo(rng);
    e.ed.InsertText({e.ed.FCaretRow, e.ed.FCaretCol}, text);
    e.ed.ExecuteKey(VkHome, {});
    const long long before = CellBytesRead();
    e.ed.ExecuteKey(VkEnd, {});
    EXPECT_LE(CellBytesRead() - before, bound) << "End after inserting " << text.size() << " bytes";
    ExpectColumns("End");
    JumpTo(rng);
    ExpectColumns("jump");
  }
}

// Moving between more long lines than a handful keeps what was learnt of each.
TEST_P(LongLines, ManyLongLinesKeepTheirCheckpoints) {
  std::mt19937 rng(9);
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) lines.push_back(MixedLine(MiB(2), rng));
  e.Load(lines);
  for (int i = 0; i < 8; ++i) {
    e.ed.ExecuteKey(VkEnd, {});
    e.ed.ExecuteKey(VkDown, {});
  }
  const long long bound = 3 * static_cast<long long>(SizeTuning().TreePieceBytes);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 8; ++i) {
      const long long before = CellBytesRead();
      e.ed.ExecuteKey(round % 2 ? VkDown : VkUp, {});
      e.ed.ExecuteKey(VkEnd, {});
      EXPECT_LE(CellBytesRead() - before, bound) << "row " << e.ed.FCaretRow;
    }
}

// Enter in a long line, typing in both halves, Enter and Backspace again: each
// step's document comes back exactly through Undo, and again through Redo.
TEST_P(LongLines, SplitAndJoinedLongLinesUndoExactly) {
  std::mt19937 rng(13);
  const std::string line = MixedLine(MiB(9) + 333, rng);
  e.Load({"before", line, "after"});
  // The document after each step, with the depth of the history then.
  std::vector<std::pair<std::string, size_t>> texts{{e.ed.Lines().Text(), 0}};
  auto step = [&](const std::function<void()>& command) {
    command();
    texts.emplace_back(e.ed.Lines().Text(), e.ed.UndoStack().Count());
  };
  PlaceCaret(e.ed, 1, static_cast<long long>(MiB(5)));
  const size_t cut = static_cast<size_t>(e.ed.FCaretCol - 1);
  step([&] { e.ed.KeyPressed('\r'); });
  ASSERT_EQ(e.ed.LineCount(), 4);
  ASSERT_TRUE(e.ed.Line(1) == std::string_view(line).substr(0, cut));
  ASSERT_TRUE(e.ed.Line(2) == std::string_view(line).substr(cut));
  step([&] { e.ed.KeyPressed('x'); });
  step([&] { e.ed.ExecuteKey(VkUp, {}), e.ed.KeyPressed('y'); });
  step([&] { e.ed.ExecuteKey(VkDown, {}), e.ed.ExecuteKey(VkHome, {}), e.ed.ExecuteKey(VkBack, {}); });
  step([&] { e.ed.ExecuteKey(VkEnd, {}), e.ed.KeyPressed('\r'), e.ed.ExecuteKey(VkBack, {}); });
  for (size_t i = texts.size() - 1; i > 0; --i) {
    while (e.ed.UndoStack().Count() > texts[i - 1].second) e.ed.Undo({});
    ASSERT_TRUE(e.ed.Lines().Text() == texts[i - 1].first) << "undo to step " << i - 1;
  }
  for (size_t i = 1; i < texts.size(); ++i) {
    while (e.ed.UndoStack().Count() < texts[i].second) e.ed.Redo({});
    ASSERT_TRUE(e.ed.Lines().Text() == texts[i].first) << "redo to step " << i;
  }
  e.ed.Lines().CheckInvariants();
}

// A line changed where it lies grows past the buffer it was given, by a paste
// and then by joining a long line onto it: every byte, the columns and the
// history stay. Such buffers are whole huge pages, so only growth by more than
// two of them is sure to pass the end, however short the line is.
TEST_P(LongLines, ALineGrowingPastItsBufferKeepsEveryByte) {
  std::mt19937 rng(19);
  std::vector<std::string> model{"before", MixedLine(MiB(5), rng), "after"};
  e.Load(model);
  const std::string loaded = e.ed.Lines().Text();
  auto expectModel = [&](const char* what) {
    ASSERT_EQ(e.ed.LineCount(), static_cast<int>(model.size())) << what;
    for (int row = 0; row < e.ed.LineCount(); ++row)
      ASSERT_TRUE(e.ed.Line(row) == model[static_cast<size_t>(row)]) << what << ": row " << row;
    e.ed.Lines().CheckInvariants();
    for (int i = 0; i < 5; ++i) {
      e.ed.FCaretRow = 1;
      JumpTo(rng);
      ExpectColumns(what);
    }
  };
  PlaceCaret(e.ed, 1, 101);
  const auto typedAt = static_cast<size_t>(e.ed.FCaretCol - 1);
  e.ed.KeyPressed('a');
  model[1].insert(typedAt, "a");
  ASSERT_NO_FATAL_FAILURE(expectModel("typed"));

  const std::string pasted = MixedLine(2 * kHugePageBytes + 777, rng);
  PlaceCaret(e.ed, 1, static_cast<long long>(MiB(3)));
  const auto pastedAt = static_cast<size_t>(e.ed.FCaretCol - 1);
  e.ed.InsertText({1, e.ed.FCaretCol}, pasted);
  model[1].insert(pastedAt, pasted);
  ASSERT_NO_FATAL_FAILURE(expectModel("pasted"));

  // The next line, long but shorter than this one, joins onto it.
  const std::string next = MixedLine(3 * kHugePageBytes / 2, rng);
  e.ed.InsertText({2, 1}, next);
  model[2].insert(0, next);
  PlaceCaret(e.ed, 2, 1);
  e.ed.ExecuteKey(VkBack, {});
  model[1] += model[2];
  model.erase(model.begin() + 2);
  ASSERT_NO_FATAL_FAILURE(expectModel("joined"));

  const std::string joined = e.ed.Lines().Text();
  while (e.ed.UndoStack().AtLeast(1)) e.ed.Undo({});
  ASSERT_TRUE(e.ed.Lines().Text() == loaded) << "undone";
  while (e.ed.RedoStack().AtLeast(1)) e.ed.Redo({});
  ASSERT_TRUE(e.ed.Lines().Text() == joined) << "redone";
  e.ed.Lines().CheckInvariants();
}

// Enter in a long line, and the joins that undo it, keep what is known of the
// line's cells: End afterwards on either part, or on the joined line, reads a
// bounded number of bytes, and the columns are those read from the start.
TEST_P(LongLines, EnterAndJoinsKeepWhatIsKnownOfTheLine) {
  std::mt19937 rng(17);
  e.Load({"x", MixedLine(MiB(12), rng), "y"});
  const long long bound = 3 * static_cast<long long>(SizeTuning().TreePieceBytes);
  auto endIsBounded = [&](const char* what) {
    const long long before = CellBytesRead();
    e.ed.ExecuteKey(VkEnd, {});
    EXPECT_LE(CellBytesRead() - before, bound) << what;
    ExpectColumns(what);
  };
  PlaceCaret(e.ed, 1, 1);
  e.ed.ExecuteKey(VkEnd, {});  // learns the line once
  const long long len = static_cast<long long>(e.ed.Line(1).size());
  struct Step {
    const char* name;
    std::function<void()> act;
    int row;  // where End is then pressed
  };
  const Step steps[] = {
      {"Enter near the start", [&] { PlaceCaret(e.ed, 1, 300), e.ed.KeyPressed('\r'); }, 2},
      {"Backspace joins it back", [&] { PlaceCaret(e.ed, 2, 1), e.ed.ExecuteKey(VkBack, {}); }, 1},
      {"Enter near the end", [&] { PlaceCaret(e.ed, 1, len - 300), e.ed.KeyPressed('\r'); }, 1},
      {"Delete joins it back",
       [&] { PlaceCaret(e.ed, 1, static_cast<long long>(e.ed.Line(1).size()) + 1), e.ed.ExecuteKey(VkDelete, {}); }, 1},
      {"Enter in the middle", [&] { PlaceCaret(e.ed, 1, len / 2), e.ed.KeyPressed('\r'); }, 2},
      {"Undo", [&] { e.ed.Undo({}); }, 1},
      {"Redo", [&] { e.ed.Redo({}); }, 2},
  };
  for (const Step& s : steps) {
    s.act();
    e.ed.Lines().CheckInvariants();
    PlaceCaret(e.ed, s.row, 1);
    endIsBounded(s.name);
    JumpTo(rng);
    ExpectColumns(s.name);
  }
  // Then breaks typed, pasted and joined anywhere, lone lead bytes before
  // them, undone and redone: every column still as read from the start.
  for (int i = 0; i < 40; ++i) {
    const int row = static_cast<int>(rng() % static_cast<unsigned>(e.ed.LineCount()));
    PlaceCaret(e.ed, row, 1 + static_cast<long long>(rng() % (e.ed.Line(row).size() + 1)));
    switch (rng() % 6) {
      case 0: e.ed.KeyPressed('\r'); break;
      case 1: e.ed.InsertText({e.ed.FCaretRow, e.ed.FCaretCol}, "\x82\r\n\tb\x82"); break;
      case 2: e.ed.ExecuteKey(VkHome, {}), e.ed.ExecuteKey(VkBack, {}); break;
      case 3: e.ed.ExecuteKey(VkEnd, {}), e.ed.ExecuteKey(VkDelete, {}); break;
      case 4: e.ed.Undo({}); break;
      default: e.ed.Redo({}); break;
    }
    e.ed.Lines().CheckInvariants();
    PlaceCaret(e.ed, e.ed.FCaretRow, static_cast<long long>(e.ed.Line(e.ed.FCaretRow).size()) + 1);
    ExpectColumns("end of the line");
    JumpTo(rng);
    ExpectColumns("random column");
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, LongLines, ::testing::Values(932, 1252),
                         [](const ::testing::TestParamInfo<int>& info) { return "cp" + std::to_string(info.param); });

// A code page change with a document open: the window reads a file under the
// page in force, then puts the page it guessed in force. The lines' summaries
// made under another page must never be taken for the page in force, and the
// caret must still read about a piece, not the line.
class LongLinePageChange : public ::testing::Test {
 protected:
  // The caret at a random character boundary of line 0 and at its end shows
  // the display column read from the start.
  void ExpectColumnsAnywhere(std::mt19937& rng, const char* what) {
    const std::string line(e.ed.Line(0));
    for (int k = 0; k < 40; ++k) {
      const long long col = k == 0 ? static_cast<long long>(line.size()) + 1
                                   : 1 + static_cast<long long>(rng() % (line.size() + 1));
      PlaceCaret(e.ed, 0, col);
      ASSERT_EQ(e.ed.FDisplayCol, CellsBefore(line, e.ed.FCaretCol) + 1) << what << " at column " << col;
    }
  }
  SmallSizesScope sizes;
  CodePageScope sjis{932};
  Engine e;
};

TEST_F(LongLinePageChange, EditsUnderAnotherPageDoNotPassForThisPagesSummaries) {
  std::mt19937 rng(17);
  e.Load({MixedLine(MiB(2), rng)});
  {
    CodePageScope western{1252};
    // Deletions inside pieces: the pieces' halves are summarized under the
    // western page.
    for (int i = 0; i < 30; ++i) {
      PlaceCaret(e.ed, 0, 1 + static_cast<long long>(rng() % e.ed.Line(0).size()));
      e.ed.ExecuteKey(VkDelete, {});
    }
  }
  ExpectColumnsAnywhere(rng, "back under 932");
  e.ed.Lines().View(0).Tree()->CheckInvariants();
}

TEST_F(LongLinePageChange, ACaretCommandReadsABoundedNumberOfBytesAfterTheLoadChangedThePage) {
  std::mt19937 rng(19);
  // Read while the western page is in force, then opened as Shift-JIS, as
  // the window opens a file whose page it guessed.
  TLoadedFile file;
  {
    CodePageScope western{1252};
    TTextEditor::ReadFile(e.dir.Write("doc.txt", MixedLine(MiB(16), rng)), file);
  }
  e.ed.TakeFile(file);
  const long long bound = 3 * static_cast<long long>(SizeTuning().TreePieceBytes);
  e.ed.ExecuteKey(VkEnd, {});
  for (int i = 0; i < 4; ++i) {
    const long long before = CellBytesRead();
    e.ed.KeyPressed('a');
    e.ed.ExecuteKey(VkLeft, {});
    e.ed.ExecuteKey(VkEnd, {});
    EXPECT_LE(CellBytesRead() - before, 3 * bound) << "typing at the end, round " << i;
  }
  ExpectColumnsAnywhere(rng, "after typing");
}

// A file read under one page and opened under another reads exactly as the
// same file read under the page it opens in: every caret column, the caret
// commands from it, find, and edits with their undo.
TEST(LongLinePageChangeMatchesAPlainOpen, CaretFindAndEditsAgree) {
  SmallSizesScope sizes;
  struct Pair {
    int read, open;
  };
  for (const Pair pair : {Pair{1252, 932}, Pair{936, 932}, Pair{932, 950}, Pair{949, 1252}, Pair{932, 936}}) {
    SCOPED_TRACE(::testing::Message() << "read under " << pair.read << ", opened under " << pair.open);
    std::mt19937 rng(static_cast<unsigned>(pair.read * 7 + pair.open));
    const std::string file = MixedLine(3001, rng) + "\r\n" + std::string(301, '\x81') + "\t" +
                             MixedLine(777, rng) + "\r\nshort\r\n" + MixedLine(4099, rng);
    CodePageScope opened{pair.open};
    Engine changed, plain;
    TLoadedFile read;
    {
      CodePageScope reading{pair.read};
      TTextEditor::ReadFile(changed.dir.Write("doc.txt", file), read);
    }
    changed.ed.TakeFile(read);
    plain.LoadBytes(file);
    ASSERT_EQ(changed.ed.Lines().Text(), plain.ed.Lines().Text());
    for (int row = 0; row < plain.ed.LineCount(); ++row)
      if (const TRope* tree = changed.ed.Lines().View(row).Tree()) {
        EXPECT_TRUE(tree->Summarized()) << "row " << row;
      }
    auto same = [&](const char* what) {
      ASSERT_EQ(CaretOf(changed.ed), CaretOf(plain.ed)) << what;
      ASSERT_EQ(changed.ed.FDisplayCol, plain.ed.FDisplayCol) << what;
    };
    for (int row = 0; row < plain.ed.LineCount(); ++row) {
      const long long n = static_cast<long long>(plain.ed.Line(row).size());
      for (long long col = 1; col <= n + 1; col += 1 + static_cast<long long>(rng() % 5)) {
        PlaceCaret(changed.ed, row, col);
        PlaceCaret(plain.ed, row, col);
        same("placed");
        for (const int key : {VkRight, VkLeft, VkLeft, VkEnd, VkHome}) {
          changed.ed.ExecuteKey(key, {});
          plain.ed.ExecuteKey(key, {});
          same("after a key");
        }
      }
    }
    const std::string text = plain.ed.Lines().Text();
    for (int q = 0; q < 200; ++q) {
      const std::string query = text.substr(rng() % text.size(), 1 + rng() % 150);
      const bool ignoreCase = rng() % 3 == 0;
      const auto dir = rng() % 2 ? TTextSearch::sdForward : TTextSearch::sdBackward;
      const int row = static_cast<int>(rng() % plain.ed.LineCount());
      const TTextPos from{row, 1 + static_cast<int>(rng() % (plain.ed.Lines().Length(row) + 1))};
      TTextSearch a(changed.ed.Lines(), query, ignoreCase, from, dir), b(plain.ed.Lines(), query, ignoreCase, from, dir);
      const size_t budget = 1 + rng() % 200;
      while (!a.Step(budget)) {
      }
      while (!b.Step(size_t{1} << 20)) {
      }
      ASSERT_EQ(a.Found(), b.Found()) << "query " << ::testing::PrintToString(query);
      ASSERT_EQ(a.Wrapped(), b.Wrapped());
    }
    for (int step = 0; step < 120; ++step) {
      const int row = static_cast<int>(rng() % plain.ed.LineCount());
      const long long col = 1 + static_cast<long long>(rng() % (plain.ed.Line(row).size() + 1));
      const int what = static_cast<int>(rng() % 6);
      for (Engine* e : {&changed, &plain}) {
        PlaceCaret(e->ed, row, col);
        switch (what) {
          case 0: e->ed.KeyPressed('x'); break;
          case 1: e->ed.ExecuteKey(VkReturn, {}); break;
          case 2: e->ed.ExecuteKey(VkBack, {}); break;
          case 3: e->ed.ExecuteKey(VkDelete, {}); break;
          case 4: e->ed.Undo({}); break;
          default: e->ed.Redo({}); break;
        }
      }
      ASSERT_EQ(changed.ed.Lines().Text(), plain.ed.Lines().Text()) << "step " << step;
      same("after an edit");
      changed.ed.ExecuteKey(VkEnd, {});
      plain.ed.ExecuteKey(VkEnd, {});
      same("end after an edit");
    }
  }
}

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// The column rules on tree lines of every shape: lengths around the tree size
// and the multiples of the piece size, so that seams fall between a lead byte
// and its trail byte; lines of only lead bytes, of TABs after lead bytes, of
// a lone lead byte at the end. Each line is made by the loader, put whole and
// joined from two parts, under one page and asked under every page (the
// summaries of another page must not be used). Every answer matches reading
// the same bytes as one string.
TEST(LongLineShapes, ColumnRulesMatchReadingTheLineAsOneString) {
  SmallSizesScope sizes;
  const size_t tree = SizeTuning().TreeLineBytes, piece = SizeTuning().TreePieceBytes;
  std::vector<size_t> lengths = {tree - 1, tree, tree + 1};
  for (size_t k = 1; k <= 3; ++k)
    for (size_t d : {k * piece - 1, k * piece, k * piece + 1}) lengths.push_back(d);
  struct Pattern {
    const char* name;
    std::string unit;
  };
  const Pattern patterns[] = {{"leads", "\x82"},         {"lead-tab", "\x82\t"}, {"tabs", "\t"},
                              {"letter-lead", "a\x82"}, {"kana", "\x82\xA0"},   {"lead-lead-tab", "\x82\x82\t"}};
  const int pages[] = {932, 936, 949, 950, 1252, 1251};
  auto repeat = [](const std::string& unit, size_t n) {
    std::string s;
    while (s.size() < n) s += unit;
    s.resize(n);
    return s;
  };
  for (size_t n : lengths)
    for (const Pattern& p : patterns)
      for (int made : pages)
        for (int asked : {made, 932, 1252}) {
          const std::string text = p.name == std::string("letter-lead") ? repeat("a", n - 1) + "\x82" : repeat(p.unit, n);
          std::vector<std::unique_ptr<TStringList>> routes;
          {
            CodePageScope under(made);
            routes.push_back(std::make_unique<TStringList>());
            routes.back()->SetText("x\r\n" + text + "\r\ny");
            auto put = std::make_unique<TStringList>();
            put->SetText("x\r\n\r\ny");
            TNewLine whole;
            whole.Add(text);
            put->Put(1, std::move(whole));
            routes.push_back(std::move(put));
            auto joined = std::make_unique<TStringList>();
            joined->SetText("x\r\n" + text.substr(0, n / 2 + 1) + "\r\n" + text.substr(n / 2 + 1) + "\r\ny");
            TNewLine both;
            both.Add(joined->View(1), 0, SIZE_MAX);
            both.Add(joined->View(2), 0, SIZE_MAX);
            joined->Put(1, std::move(both));
            joined->Delete(2);
            routes.push_back(std::move(joined));
          }
          CodePageScope now(asked);
          const TLineView flat(std::string_view{text});
          for (size_t r = 0; r < routes.size(); ++r) {
            const TLineView line = routes[r]->View(1);
            SCOPED_TRACE(std::string(p.name) + " of " + std::to_string(n) + " bytes, route " + std::to_string(r) +
                         ", made under " + std::to_string(made) + ", asked under " + std::to_string(asked));
            ASSERT_EQ(line.Tree() != nullptr, n >= tree);
            ASSERT_EQ(line.Copy(0, SIZE_MAX), text);
            for (size_t at = 0; at <= n; ++at) {
              const TCellsBefore got = CellsBefore(line, at), want = CellsBefore(flat, at);
              ASSERT_EQ(got.Cells, want.Cells) << "cells before " << at;
              ASSERT_EQ(got.Inside, want.Inside) << "inside at " << at;
              ASSERT_EQ(IsTrailAt(line, at), IsTrailAt(flat, at)) << "trail at " << at;
              ASSERT_EQ(EndsOnLeadByte(line, at), EndsOnLeadByte(flat, at)) << "ends on a lead byte from " << at;
            }
            const TCells most = CellsBefore(flat, n).Cells + 2;
            for (long long cells = 0; cells <= most; ++cells)
              ASSERT_EQ(OffsetAtCells(line, cells), OffsetAtCells(flat, cells)) << "offset at " << cells << " cells";
          }
        }
}

}  // namespace
}  // namespace dbcs::testing
