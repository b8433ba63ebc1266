// Long lines against a plain model: random runs of typed breaks, joins,
// insertions, deletions, selections typed over, undo and redo on documents
// holding several lines long enough to be changed in place. After every step
// the document is the model's, the line store checks itself, and the caret
// columns are those read from the line's start. The size thresholds are
// lowered (SmallSizesScope), so lines of tens of KiB cross every threshold
// that lines of several MiB cross in use: changed in place, pages moved out
// of the loaded text, checkpoints along them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ReadFromStart.h"
#include "SmallSizesScope.h"
#include "platform/AllocationFaults.h"

namespace dbcs::testing {
namespace {

// The shortest line changed in place, under the sizes in force.
size_t Long() { return (256 * SizeTuning().TreePieceBytes); }
// The longest runs of lead bytes in the long-run cases: about 7% of a long line.
size_t LongLeadRun() { return Long() / 14; }

// Builds exactly n bytes from random pieces: letters, tabs, two-byte pairs, 0x81 before a tab,
// four-byte runs, and runs of one repeated byte (0x82 or 0xE0) of 1 to leadRun bytes. The last
// piece can overshoot, so resize cuts it and may leave a lone byte of a pair. For example, with n
// = 5, the pieces "a", "\x82\xA0" and "\x81\t" make 5 bytes exactly, but a tab added before the
// last pair makes 6, and the cut drops the final tab.
std::string MixedLine(size_t n, std::mt19937& rng, size_t leadRun = 40) {
  std::string s;
  while (s.size() < n) {
    switch (rng() % 7) {
      case 0: s += "\x82\xA0"; break;
      case 1: s += '\t'; break;
      case 2: s += "\x81\t"; break;
      case 3: s.append(1 + rng() % leadRun, static_cast<char>(rng() % 2 ? 0x82 : 0xE0)); break;
      case 4: s += "\x88\x9F\x88\x9F"; break;
      default: s += static_cast<char>('a' + rng() % 26); break;
    }
  }
  s.resize(n);
  return s;
}

// The document as plain lines, and the history as replacements to run.
struct Model {
  // One string per row, with no break bytes. Rows are 0-based and columns are 1-based byte
  // columns, so a column c starts at index c - 1 of its row.
  std::vector<std::string> lines;
  // A replacement of [from, to) by text. Every step Apply records is either a pure deletion (empty
  // text) or a pure insertion (from == to), so replaying one step pushes exactly one reverse.
  struct Step {
    TTextPos from, to;
    std::string text;
  };
  // Newest step last; Replay pops from the back, as the editor's stacks are compared by count
  // after every command.
  std::vector<Step> undo, redo;

  // Replaces [from, to) by text (breaks CR, LF or CR LF); returns the end of
  // the text and records the reverse.
  TTextPos Apply(TTextPos from, TTextPos to, const std::string& text, std::vector<Step>& reverses) {
    // Taken before the rows change, so that the reverse of a deletion can put these bytes back.
    const std::string removed = Get(from, to);
    // Apply relies on this returning at least one piece even for empty text, since it uses front()
    // and back() unchecked.
    std::vector<std::string> pieces = SplitAtBreaks(text);
    const std::string head = lines[static_cast<size_t>(from.Row)].substr(0, static_cast<size_t>(from.Col - 1));
    const std::string tail = lines[static_cast<size_t>(to.Row)].substr(static_cast<size_t>(to.Col - 1));
    // Computed before head and tail are attached, so that pieces.back() is still bare text. For
    // example, from (2, 5) with "ab\r\ncd" gives pieces {"ab", "cd"} and an end of (3, 3); with
    // "xy" it gives (2, 3), and the next line adds the 4-byte head to make (2, 7).
    TTextPos end{from.Row + static_cast<int>(pieces.size()) - 1,
                 static_cast<std::int32_t>(pieces.back().size() + 1)};
    if (pieces.size() == 1) end.Col += static_cast<std::int32_t>(head.size());
    pieces.front() = head + pieces.front();
    pieces.back() += tail;
    // Removes rows from.Row through to.Row inclusive and puts the joined pieces in their place, so
    // a join across rows collapses into one row.
    lines.erase(lines.begin() + from.Row, lines.begin() + to.Row + 1);
    lines.insert(lines.begin() + from.Row, pieces.begin(), pieces.end());
    // The reverse of the insertion deletes [from, end) and the reverse of the deletion re-inserts
    // the removed text at from. A replacement pushes both, which is two history steps, matching
    // the editor's two undo entries.
    if (!text.empty()) reverses.push_back({from, end, {}});
    if (from < to) reverses.push_back({from, from, removed});
    return end;
  }
  // Joins rows with CR LF, a break SplitAtBreaks recognises, so the removed text re-inserts as the
  // same rows.
  std::string Get(TTextPos from, TTextPos to) const {
    if (from.Row == to.Row)
      return lines[static_cast<size_t>(from.Row)].substr(static_cast<size_t>(from.Col - 1),
                                                         static_cast<size_t>(to.Col - from.Col));
    std::string out = lines[static_cast<size_t>(from.Row)].substr(static_cast<size_t>(from.Col - 1));
    for (int r = from.Row + 1; r < to.Row; ++r) out += "\r\n" + lines[static_cast<size_t>(r)];
    return out + "\r\n" + lines[static_cast<size_t>(to.Row)].substr(0, static_cast<size_t>(to.Col - 1));
  }
  // An edit: the history steps it pushes, newest last.
  TTextPos Edit(TTextPos from, TTextPos to, const std::string& text) {
    // A new edit empties redo, as the editor's does; the counts are compared after each step.
    redo.clear();
    std::vector<Step> steps;
    const TTextPos end = Apply(from, to, text, steps);
    // The deletion is recorded before the insertion.
    std::reverse(steps.begin(), steps.end());
    undo.insert(undo.end(), steps.begin(), steps.end());
    return end;
  }
  // An empty stack is left alone, so that an extra Undo or Redo in a run changes neither the model
  // nor the counts.
  void Replay(std::vector<Step>& steps, std::vector<Step>& reverses) {
    if (steps.empty()) return;
    // Copied before pop_back, since a reference to the back element would dangle.
    const Step s = steps.back();
    steps.pop_back();
    Apply(s.from, s.to, s.text, reverses);
  }
};

struct Params {
  // Set for the whole test through CodePageScope, before the engine is built.
  int codePage;
  // Seeds rng, so each parameter set replays the same run.
  unsigned seed;
  bool longRuns = false;  // runs of lead bytes up to LongLeadRun(), not 40
  bool failing = false;  // some commands first run with allocations failing
};

// Members are built in declaration order: the lowered sizes and the code page are in force before
// Engine e is made, and rng is seeded from the parameter.
class LongLineModel : public ::testing::TestWithParam<Params> {
 protected:
  SmallSizesScope sizes;
  CodePageScope codePage{GetParam().codePage};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
  Engine e;
  Model m;
  int failures = 0;  // commands that failed part-way
  std::mt19937 rng{GetParam().seed};

  int Rows() const { return static_cast<int>(m.lines.size()); }
  // 40 normally, or about 7% of a long line when longRuns is set.
  size_t LeadRun() const { return GetParam().longRuns ? LongLeadRun() : 40; }
  // A row, long lines more often than short.
  int AnyRow() {
    // Three tries to land on a row of at least half a long line; if none hits, any row is taken.
    for (int tries = 0; tries < 3; ++tries) {
      const int r = static_cast<int>(rng() % static_cast<unsigned>(Rows()));
      if (m.lines[static_cast<size_t>(r)].size() >= Long() / 2) return r;
    }
    return static_cast<int>(rng() % static_cast<unsigned>(Rows()));
  }
  // A column of row: often near the ends, near Long() from either end, or anywhere.
  std::int32_t AnyCol(int row, bool boundary) {
    // Picks columns 1 to n + 1: near either end, within two of Long() from the start or from the
    // end, or anywhere. Out-of-range picks are clamped, so on a 10-byte row case 2 gives 11.
    const long long n = static_cast<long long>(m.lines[static_cast<size_t>(row)].size());
    long long c;
    switch (rng() % 8) {
      case 0: c = 1 + static_cast<long long>(rng() % 4); break;
      case 1: c = n + 1 - static_cast<long long>(rng() % 4); break;
      case 2: c = static_cast<long long>(Long()) + 1 - 2 + static_cast<long long>(rng() % 5); break;
      case 3: c = n + 1 - static_cast<long long>(Long()) - 2 + static_cast<long long>(rng() % 5); break;
      default: c = 1 + static_cast<long long>(rng() % static_cast<unsigned long long>(n + 1)); break;
    }
    c = std::clamp<long long>(c, 1, n + 1);
    // With boundary set, a column on a trail byte steps back one so that the caret starts a
    // character. Insertions and deletions pass false and so may cut a character in two.
    if (boundary && c <= n && ByteType(m.lines[static_cast<size_t>(row)], c) == mbTrailByte) --c;
    return static_cast<std::int32_t>(c);
  }
  // 7 draws in 10 give a short piece, including lone lead bytes and a lead byte before a break.
  // The rest give a mixed text of up to a quarter of Long(), a line of at least Long(), or a short
  // line, a break and a long line.
  std::string AnyText() {
    static const char* pieces[] = {"x", "\t", "\x82", "\x82\xA0", "\r\n", "\x82\r\n", "ab\r\ncd", "\r\n\r\n", "\x82\t", "\x82\x82\x82"};
    switch (rng() % 10) {
      case 0: return MixedLine(1 + rng() % (Long() / 4), rng);
      case 1: return MixedLine(Long() + rng() % 4096, rng);
      case 2: return MixedLine(1 + rng() % 1000, rng) + "\r\n" + MixedLine(Long() + rng() % 100, rng);
      default: return pieces[rng() % 10];
    }
  }
  // The selection is ended first so that placing the caret cannot extend it.
  void Place(int row, TByteCol col) {
    e.ed.EndSelection();
    PlaceCaret(e.ed, row, col);
  }

  // Compares the row count, then each row byte for byte, then has the line store check its own
  // invariants. ASSERT stops at the first mismatch, which callers detect with HasFatalFailure.
  void ExpectSame(const std::string& what) {
    ASSERT_EQ(e.ed.LineCount(), Rows()) << what;
    for (int r = 0; r < Rows(); ++r) {
      ASSERT_TRUE(e.ed.Line(r) == m.lines[static_cast<size_t>(r)])
          << what << ": line " << r << " of " << e.ed.Line(r).size() << " bytes, model "
          << m.lines[static_cast<size_t>(r)].size();
    }
    ASSERT_NO_THROW(e.ed.Lines().CheckInvariants()) << what;
  }
  // The display column is 1-based: cells before the caret, read from the row's start, plus one.
  void ExpectColumns(const std::string& what) {
    const std::string_view line = e.ed.Line(e.ed.FCaretRow);
    ASSERT_EQ(e.ed.FDisplayCol, CellsBefore(line, e.ed.FCaretCol) + 1)
        << what << " at (" << e.ed.FCaretRow << ", " << e.ed.FCaretCol << ")";
    // A caret at n + 1 is past the last byte, so there is no byte to test.
    if (e.ed.FCaretCol <= static_cast<long long>(line.size())) {
      ASSERT_NE(ByteType(line, e.ed.FCaretCol.Value()), mbTrailByte) << what << ": the caret splits a character";
    }
  }
  // Three random placements. Up or Down must keep the display column and land at the column
  // ColumnFor gives on the new row. That check is skipped when the caret stayed on its row.
  void CheckCaretCommands(const std::string& what) {
    for (int k = 0; k < 3; ++k) {
      const int row = AnyRow();
      Place(row, AnyCol(row, true));
      ExpectColumns(what + ", placed");
      const TCells display = e.ed.FDisplayCol;
      const std::uint8_t key = rng() % 2 ? VkUp : VkDown;
      e.ed.ExecuteKey(key, {});
      if (e.ed.FCaretRow != row) {
        ASSERT_EQ(e.ed.FCaretCol, ColumnFor(e.ed.Line(e.ed.FCaretRow), display)) << what << ": Up/Down";
        ASSERT_EQ(e.ed.FDisplayCol, display) << what << ": Up/Down";
      }
      // End, Left and Home are each followed by a fresh column check.
      e.ed.ExecuteKey(VkEnd, {});
      ExpectColumns(what + ", End");
      e.ed.ExecuteKey(VkLeft, {});
      ExpectColumns(what + ", Left");
      e.ed.ExecuteKey(VkHome, {});
      ExpectColumns(what + ", Home");
    }
  }

  // Runs a command; with failing allocations, first with the k-th allocation
  // and all after it failing, which must leave everything as it was.
  void Do(const std::function<void()>& command, const std::string& what) {
    // Only half of the commands in failing runs are tried under faults first.
    if (GetParam().failing && rng() % 2 == 0) {
      // k is 1 to 12, so a failure can hit early or late in a command.
      const long long k = 1 + static_cast<long long>(rng() % 12);
      // The caret, selection and history counts are kept to prove that a failed command left them
      // as they were.
      const TTextPos caret = CaretOf(e.ed), selStart = e.ed.FSelStart, selEnd = e.ed.FSelEnd;
      const size_t undo = e.ed.UndoStack().Count(), redo = e.ed.RedoStack().Count();
      bool failed = false;
      faults::Arm(k, true);
      try {
        command();
      } catch (const std::bad_alloc&) {
        failed = true;
      } catch (const EOutOfMemory&) {
        failed = true;
      }
      // Disarmed before the checks so that the checks' own allocations succeed.
      faults::Disarm();
      // The command finished despite the faults and has taken effect, so it must not run twice.
      if (!failed) return;
      ++failures;
      const std::string failedWhat = what + ", allocation " + std::to_string(k) + " failing";
      ExpectSame(failedWhat);
      if (HasFatalFailure()) return;
      ASSERT_EQ(CaretOf(e.ed), caret) << failedWhat;
      ASSERT_EQ(e.ed.FSelStart, selStart) << failedWhat;
      ASSERT_EQ(e.ed.FSelEnd, selEnd) << failedWhat;
      ASSERT_EQ(e.ed.UndoStack().Count(), undo) << failedWhat;
      ASSERT_EQ(e.ed.RedoStack().Count(), redo) << failedWhat;
    }
    // After a failed attempt the command is run again with allocations working, so the caller's
    // model edit still matches.
    command();
  }

  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      std::string what = "step " + std::to_string(step);
      // The total bytes decide whether long lines are running out.
      size_t total = 0;
      for (const std::string& l : m.lines) total += l.size();
      // Deletions across lines would soon leave no long line: pasted ones come back.
      const int kind = total < 6 * Long() && rng() % 4 == 0 ? 12 : static_cast<int>(rng() % 12);
      switch (kind) {
        case 0: case 1: {  // Enter
          const int row = AnyRow();
          const std::int32_t col = AnyCol(row, true);
          what += ": Enter at (" + std::to_string(row) + ", " + std::to_string(col) + ")";
          Place(row, col);
          // Enter inserts one break; the model gets "\r", which SplitAtBreaks takes as a break, so
          // its end is (row + 1, 1).
          Do([&] { e.ed.KeyPressed('\r'); }, what);
          if (HasFatalFailure()) return;
          const TTextPos end = m.Edit({row, col}, {row, col}, "\r");
          ASSERT_EQ(CaretOf(e.ed), end) << what;
          break;
        }
        case 2: {  // Backspace at column 1
          // row is 1 to Rows() - 1. With one row, std::max gives 1 and the next line skips the
          // step.
          const int row = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::max(1, Rows() - 1)));
          if (row >= Rows()) break;
          what += ": Backspace joining row " + std::to_string(row);
          Place(row, 1);
          Do([&] { e.ed.ExecuteKey(VkBack, {}); }, what);
          if (HasFatalFailure()) return;
          // Read before the edit: the join point is one past the previous row's old length.
          const std::int32_t at = static_cast<std::int32_t>(m.lines[static_cast<size_t>(row - 1)].size() + 1);
          const TTextPos end = m.Edit({row - 1, at}, {row, 1}, "");
          ASSERT_EQ(CaretOf(e.ed), end) << what;
          break;
        }
        case 3: {  // Delete at the end
          const int row = AnyRow();
          // On the last row there is no next row to join.
          if (row + 1 >= Rows()) break;
          what += ": Delete joining row " + std::to_string(row);
          const std::int32_t at = static_cast<std::int32_t>(m.lines[static_cast<size_t>(row)].size() + 1);
          Place(row, at);
          Do([&] { e.ed.ExecuteKey(VkDelete, {}); }, what);
          if (HasFatalFailure()) return;
          m.Edit({row, at}, {row + 1, 1}, "");
          break;
        }
        case 4: {  // an insertion anywhere
          const int row = AnyRow();
          // boundary is false, so an insertion may land inside a character.
          const std::int32_t col = AnyCol(row, false);
          const std::string text = AnyText();
          what += ": insert " + std::to_string(text.size()) + " bytes at (" + std::to_string(row) + ", " +
                  std::to_string(col) + ")";
          Do([&] { e.ed.InsertText({row, col}, text); }, what);
          if (HasFatalFailure()) return;
          m.Edit({row, col}, {row, col}, text);
          break;
        }
        case 5: case 6: {  // a deletion, within a line or across lines
          const int row = AnyRow();
          // The range spans up to two rows below, clamped to the last row.
          const int row2 = std::min(Rows() - 1, row + static_cast<int>(rng() % 3));
          TTextPos from{row, AnyCol(row, false)}, to{row2, AnyCol(row2, false)};
          if (to < from) std::swap(from, to);
          // Two equal ends give an empty range, which is skipped.
          if (!(from < to)) break;
          what += ": delete (" + std::to_string(from.Row) + ", " + std::to_string(from.Col.Value()) + ")-(" +
                  std::to_string(to.Row) + ", " + std::to_string(to.Col.Value()) + ")";
          Do([&] { e.ed.DeleteText(from, to); }, what);
          if (HasFatalFailure()) return;
          m.Edit(from, to, "");
          break;
        }
        case 7: {  // a selection typed over
          const int row = AnyRow();
          const int row2 = std::min(Rows() - 1, row + static_cast<int>(rng() % 4));
          TTextPos from{row, AnyCol(row, true)}, to{row2, AnyCol(row2, true)};
          if (to < from) std::swap(from, to);
          if (!(from < to)) break;
          const std::string text = AnyText();
          what += ": selection (" + std::to_string(from.Row) + ", " + std::to_string(from.Col.Value()) + ")-(" +
                  std::to_string(to.Row) + ", " + std::to_string(to.Col.Value()) + ") typed over by " +
                  std::to_string(text.size()) + " bytes";
          // The selection is set through the fields directly, with the caret and anchor at from
          // and the end at to.
          Place(from.Row, from.Col);
          e.ed.FSelStart = from;
          e.ed.FSelEnd = to;
          e.ed.FAnchor = from;
          e.ed.FSelecting = true;
          // Ctrl+V replaces the selection with the clipboard text, so the model replaces [from,
          // to) by it.
          clipboard.SetAsText(text);
          Do([&] { e.ed.ExecuteKey('V', ssCtrl); }, what);
          if (HasFatalFailure()) return;
          m.Edit(from, to, text);
          break;
        }
        case 8: case 9: {
          const int n = 1 + static_cast<int>(rng() % 4);
          what += ": undo x" + std::to_string(n);
          // Each editor undo is matched by popping one model step.
          for (int i = 0; i < n; ++i) {
            Do([&] { e.ed.Undo({}); }, what);
            if (HasFatalFailure()) return;
            m.Replay(m.undo, m.redo);
          }
          break;
        }
        case 12: {
          // Text put at column 1 of a row, ending in a break, becomes a new long row before that
          // row.
          const int row = static_cast<int>(rng() % static_cast<unsigned>(Rows()));
          const std::string text = MixedLine(Long() + rng() % (3 * Long() / 2), rng, LeadRun()) + "\r\n";
          what += ": a long line of " + std::to_string(text.size()) + " bytes put before row " + std::to_string(row);
          Do([&] { e.ed.InsertText({row, 1}, text); }, what);
          if (HasFatalFailure()) return;
          m.Edit({row, 1}, {row, 1}, text);
          break;
        }
        default: {
          const int n = 1 + static_cast<int>(rng() % 4);
          what += ": redo x" + std::to_string(n);
          for (int i = 0; i < n; ++i) {
            Do([&] { e.ed.Redo({}); }, what);
            if (HasFatalFailure()) return;
            m.Replay(m.redo, m.undo);
          }
          break;
        }
      }
      // The history counts must match, which holds only if each model step is one editor history
      // entry.
      ASSERT_EQ(e.ed.UndoStack().Count(), m.undo.size()) << what;
      ASSERT_EQ(e.ed.RedoStack().Count(), m.redo.size()) << what;
      ExpectSame(what);
      if (HasFatalFailure()) return;
      // Only the caret moves here; the next step places it anew.
      CheckCaretCommands(what);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_P(LongLineModel, RandomRunsMatchAPlainModel) {
  // Lengths just under, at and just over Long(), then multiples of it, so lines land on both sides
  // of the threshold.
  const size_t sizes[] = {Long() - 7, Long(), Long() + 3, 3 * Long() / 2, 9 * Long() / 4, 13 * Long() / 4};
  std::string bytes;
  const char* breaks[] = {"\r\n", "\n", "\r"};
  // Even i gives a long line and odd i a short one. Each row ends in a random kind of break, which
  // the model does not keep.
  for (int i = 0; i < 10; ++i) {
    std::string line =
        i % 2 ? MixedLine(1 + rng() % 300, rng) : MixedLine(sizes[rng() % 6], rng, LeadRun());
    if (rng() % 3 == 0) line.back() = '\x82';  // a lone lead byte at the end
    m.lines.push_back(line);
    bytes += line + breaks[rng() % 3];
  }
  // A break right after a lone lead byte still ends its line (the store splits bytes).
  e.LoadBytes(bytes);
  ExpectSame("loaded");
  // 250 random steps, each followed by the full comparison.
  Run(250);
  if (GetParam().failing) {
    // Proves that failing runs did reach failures part-way, not only commands that finished.
    EXPECT_GT(failures, 20) << "few commands failed part-way";
  }
}

// Names such as cp932_seed1; the seeds differ, so the names are unique.
INSTANTIATE_TEST_SUITE_P(Runs, LongLineModel,
                         ::testing::Values(Params{932, 1}, Params{932, 2}, Params{932, 3}, Params{1252, 4},
                                           Params{949, 5}, Params{950, 6},
                                           Params{932, 7, true}, Params{936, 8, true},
                                           Params{932, 9, false, true}, Params{932, 10, true, true},
                                           Params{1252, 11, false, true}),
                         [](const ::testing::TestParamInfo<Params>& info) {
                           return "cp" + std::to_string(info.param.codePage) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// Joins and pastes around long lines at the longest line allowed: a result one
// byte too long changes nothing; one that just fits comes out as without a limit.
struct LimitCase {
  const char* name;
  // Run on three separately started engines, so it must do the same thing each time.
  std::function<void(Engine&)> command;
};

class LongLinesAtTheLimit : public ::testing::TestWithParam<LimitCase> {
 protected:
  SmallSizesScope sizes;
  CodePageScope codePage{932};
  TMemoryClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
  // Limits are reset even when an assertion ends the test early, so later tests run without them.
  void TearDown() override { SetLineLimitsForTesting({0, 0}); }
  // The fixed seed gives every engine the same document, which the comparisons across engines
  // need. Row 1 ends in a lone 0x82, and the caret sits at row 1, column 101.
  static void Start(Engine& e) {
    std::mt19937 rng(3);
    e.Load({"s", MixedLine(Long() + 3000, rng) + "\x82", MixedLine(Long() + 1000, rng), "t"});
    PlaceCaret(e.ed, 1, 1 + 100);
  }
  static size_t Longest(const TTextEditor& ed) {
    size_t n = 0;
    for (int r = 0; r < ed.LineCount(); ++r) n = std::max(n, ed.Line(r).size());
    return n;
  }
};

TEST_P(LongLinesAtTheLimit, OneByteOverChangesNothingAndExactlyFits) {
  // A run without limits gives the result's longest line, L, and its text.
  Engine reference;
  Start(reference);
  GetParam().command(reference);
  const long long longest = static_cast<long long>(Longest(reference.ed));
  const std::string expected = reference.ed.Lines().Text();

  Engine over;
  Start(over);
  const std::string before = over.ed.Lines().Text();
  // With a limit of L - 1 the command must throw, keep the text and push no history.
  SetLineLimitsForTesting({longest - 1, 0});
  EXPECT_THROW(GetParam().command(over), EOutOfMemory);
  EXPECT_TRUE(over.ed.Lines().Text() == before);
  EXPECT_EQ(over.ed.UndoStack().Count(), 0u);
  over.ed.Lines().CheckInvariants();
  SetLineLimitsForTesting({0, 0});

  Engine fits;
  Start(fits);
  // With a limit of exactly L, the result must equal the unlimited one.
  SetLineLimitsForTesting({longest, 0});
  EXPECT_NO_THROW(GetParam().command(fits));
  EXPECT_TRUE(fits.ed.Lines().Text() == expected);
  fits.ed.Lines().CheckInvariants();
  SetLineLimitsForTesting({0, 0});  // the loaded lines may be longer than the result
  while (fits.ed.UndoStack().AtLeast(1)) fits.ed.Undo({});
  EXPECT_TRUE(fits.ed.Lines().Text() == before) << "the history does not give back the document";
}

std::vector<LimitCase> LimitCases() {
  // Sets the caret and the selection directly; UpdateDisplayCol keeps the display column in step
  // with the moved caret.
  auto select = [](Engine& e, TTextPos from, TTextPos to) {
    e.ed.FCaretRow = from.Row, e.ed.FCaretCol = from.Col;
    e.ed.UpdateDisplayCol();
    e.ed.FSelStart = from, e.ed.FSelEnd = to, e.ed.FAnchor = from, e.ed.FSelecting = true;
  };
  return {
      {"BackspaceJoinsTwoLongLines", [](Engine& e) { e.ed.FCaretRow = 2, e.ed.FCaretCol = 1, e.ed.ExecuteKey(VkBack, {}); }},
      {"DeleteJoinsTwoLongLines",
       [](Engine& e) {
         // The caret goes one past the end of row 1, so Delete joins row 2 onto it.
         e.ed.FCaretCol = static_cast<std::int32_t>(e.ed.Line(1).size() + 1);
         e.ed.ExecuteKey(VkDelete, {});
       }},
      {"TypingOverASelectionJoins",
       [=](Engine& e) { select(e, {1, 100}, {2, 7}), e.ed.KeyPressed('q'); }},
      {"PastingALineOverASelectionJoins",
       [=](Engine& e) { select(e, {1, 5}, {2, 3000}), Clipboard().SetAsText(std::string(5000, 'p')), e.ed.ExecuteKey('V', ssCtrl); }},
      {"PastingIntoALongLine", [](Engine& e) { Clipboard().SetAsText("0123456789"), e.ed.ExecuteKey('V', ssCtrl); }},
      {"PastingLinesIntoALongLine",
       [](Engine& e) { Clipboard().SetAsText(std::string(3000, 'a') + "\r\n" + std::string(9000, 'b')), e.ed.ExecuteKey('V', ssCtrl); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Commands, LongLinesAtTheLimit, ::testing::ValuesIn(LimitCases()),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbcs::testing

namespace dbcs::testing {
namespace {

// Lines of one kind of byte only, split at and around checkpoints once learnt,
// joined back, undone and redone: columns as read from the start throughout.
struct ShapeCase {
  const char* name;
  // A function, so that the line is built in the test body while the fixture's lowered sizes are
  // in force; Long() depends on them.
  std::string (*line)();  // built in the test, under the lowered sizes
};

class OddLongLines : public ::testing::TestWithParam<ShapeCase> {
 protected:
  SmallSizesScope sizes;
  CodePageScope codePage{932};
  Engine e;
  // Checks the display column at columns 1, 2, just past one piece, just under three pieces, the
  // last byte and one past it, against the expanded prefix. It then checks End, and Left from the
  // end.
  void Expect(int row, const std::string& what) {
    const std::string_view line = e.ed.Line(row);
    for (long long col : {1LL, 2LL, static_cast<long long>(SizeTuning().TreePieceBytes) + 1,
                          static_cast<long long>(3 * SizeTuning().TreePieceBytes) - 1, static_cast<long long>(line.size()),
                          static_cast<long long>(line.size()) + 1}) {
      // Columns beyond a short row are skipped.
      if (col < 1 || col > static_cast<long long>(line.size()) + 1) continue;
      e.ed.FCaretRow = row;
      e.ed.FCaretCol = static_cast<std::int32_t>(col);
      e.ed.UpdateDisplayCol();
      ASSERT_EQ(e.ed.FDisplayCol, ExpandedLength(line.substr(0, static_cast<size_t>(col - 1))) + 1)
          << what << " row " << row << " col " << col;
    }
    e.ed.ExecuteKey(VkEnd, {});
    ASSERT_EQ(e.ed.FDisplayCol, ExpandedLength(line) + 1) << what << " End on row " << row;
    e.ed.ExecuteKey(VkLeft, {});
    // Left from the end must not stop on a trail byte.
    ASSERT_NE(ByteType(line, e.ed.FCaretCol.Value()), mbTrailByte) << what << " Left from the end";
    ASSERT_EQ(e.ed.FDisplayCol, ExpandedLength(line.substr(0, static_cast<size_t>(e.ed.FCaretCol - 1))) + 1)
        << what << " Left from the end";
  }
};

TEST_P(OddLongLines, SplitAndJoinedAroundCheckpoints) {
  const std::string line = GetParam().line();
  e.Load({"a", line, "b"});
  const size_t span = SizeTuning().TreePieceBytes;
  // Cuts at and around one piece, at several pieces, and near the end.
  for (size_t cut : {span - 1, span, span + 1, 2 * span, 5 * span + 1, line.size() - span, line.size() - 1}) {
    const std::string what = "cut " + std::to_string(cut);
    e.ed.FCaretRow = 1;
    e.ed.ExecuteKey(VkEnd, {});  // learns the line
    PlaceCaret(e.ed, 1, static_cast<long long>(cut + 1));
    e.ed.ExecuteKey(VkEnd, {});
    PlaceCaret(e.ed, 1, static_cast<long long>(cut + 1));
    // Enter at column cut + 1 leaves cut bytes on row 1.
    e.ed.KeyPressed('\r');
    Expect(1, what + " Enter"), Expect(2, what + " Enter");
    if (HasFatalFailure()) return;
    e.ed.Undo({});
    // Undo must give back the line byte for byte.
    ASSERT_TRUE(e.ed.Line(1) == line) << what;
    Expect(1, what + " undo");
    if (HasFatalFailure()) return;
    e.ed.Redo({});
    Expect(2, what + " redo"), Expect(1, what + " redo");
    if (HasFatalFailure()) return;
    PlaceCaret(e.ed, 2, 1);
    // Backspace at the start of row 2 rejoins the line, so each cut starts from the same text.
    e.ed.ExecuteKey(VkBack, {});
    ASSERT_TRUE(e.ed.Line(1) == line) << what;
    Expect(1, what + " joined");
    if (HasFatalFailure()) return;
    e.ed.Lines().CheckInvariants();
  }
}

// Long() is 256 times the piece size and so is even: +64 and +65 give runs of even and odd length.
INSTANTIATE_TEST_SUITE_P(
    Shapes, OddLongLines,
    ::testing::Values(ShapeCase{"LeadBytesEven", [] { return std::string(Long() + 64, '\x82'); }},
                      ShapeCase{"LeadBytesOdd", [] { return std::string(Long() + 65, '\x82'); }},
                      ShapeCase{"Tabs", [] { return std::string(Long() + 3, '\t'); }},
                      ShapeCase{"LeadTabPairs",
                                [] {
                                  // Each pair adds 2 bytes and Long() + 10 is even, so the line
                                  // ends at exactly Long() + 10 bytes.
                                  std::string s;
                                  while (s.size() < Long() + 10) s += "\x81\t";
                                  return s;
                                }},
                      ShapeCase{"LeadsThenTab", [] { return std::string(Long() + 1, '\x82') + "\t\t"; }}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dbcs::testing
