// Edits of long lines however the line was made, in the engine and from key
// to painted window, and the memory that editing long lines takes.
//
//   long_line_edit_bench [--quick] [--part engine|window|caret|memory]... [--reps N] [--dir DIR]
//
// Files are written into a temporary folder (in DIR, by default $TMPDIR or
// /tmp) and removed at the end: Shift-JIS text, half of it double-byte, with
// TABs. Sizes are 256 MiB lines by default, 16 MiB with --quick.
//
// engine: a long line made five ways (loaded; pasted into an empty document;
//   joined from two halves by Backspace; the second half after Enter in the
//   middle of a loaded line; the middle line of a pasted text with line
//   breaks), then on it: a character typed at its start, middle and end,
//   Enter in the middle and the join back, Backspace and Delete in the
//   middle, the undo and redo of each (median of --reps runs, each goal
//   <= 1 ms), and 10 MB pasted into the middle and its undo (<= 16 ms).
// window: the same keys sent to the main window (Qt's offscreen platform),
//   each from the event to the end of its paint (<= 16 ms).
// caret: the first End, Shift+End, and Down and Up onto a far column of a
//   100 MiB line (16 MiB with --quick) just loaded (<= 1 ms each).
// memory: a file of 5 MiB lines (200 of them, 40 with --quick), each line
//   edited once in its middle: peak resident memory <= 1.1 x the file. Then
//   10,000 Enter and Backspace pairs in the middle of the long line: growth
//   of resident memory, set against the same pairs on a short line, whose
//   growth is the undo steps alone; the long line's share <= 1 MiB. The
//   pairs stop after a minute (both goals then fail).
//
// Prints "name: value" lines and one "<figure>_le_<bound>: PASS|FAIL <value>"
// line per goal. Code page 932 throughout.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FakeView.h"
#include "TempDir.h"
#include "Unit1.h"
#include "bench_util.h"
#include "corpus.h"
#include "iEditor.h"

namespace {

using namespace dbcsbench;
using dbcs::TTextEditor;
using dbcs::TTextPos;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kLineSeed = 0x5eed'0010;
constexpr std::uint64_t kHalfSeed = 0x5eed'0011;
constexpr std::uint64_t kCaretSeed = 0x5eed'0012;
constexpr std::uint64_t kFiveMiBSeed = 0x5eed'0013;
constexpr size_t kPasteBytes = 10'000'000;
constexpr int kPairs = 10'000;

double Millis(Clock::duration d) { return Micros(d) / 1000; }

struct Sizes {
  std::uint64_t line;       // the long line the edits are made on
  std::uint64_t caretLine;  // the lines of the caret part
  int fiveMiBLines;         // lines of the memory part's file
};

// The benchmark's files, written into a temporary folder removed with it.
class Files {
 public:
  Files(const std::string& parent, const Sizes& sizes) : dir_(parent), sizes_(sizes) {}

  // The long line, then a short line.
  const std::string& Long() { return Make(long_, "long.txt", {{sizes_.line, kLineSeed}}); }
  // Two halves of the long line's size, then a short line.
  const std::string& Halves() {
    return Make(halves_, "halves.txt", {{sizes_.line / 2, kHalfSeed}, {sizes_.line / 2, kHalfSeed + 1}});
  }
  // Three lines of the caret part's size, then a short line.
  const std::string& Caret() {
    return Make(
        caret_, "caret.txt",
        {{sizes_.caretLine, kCaretSeed}, {sizes_.caretLine, kCaretSeed + 1}, {sizes_.caretLine, kCaretSeed + 2}});
  }
  // Lines of 5 MiB, each ended by CR LF.
  const std::string& FiveMiBLines() {
    std::vector<Spec> lines;
    for (int i = 0; i < sizes_.fiveMiBLines; ++i) lines.push_back({5 * kMiB, kFiveMiBSeed + static_cast<unsigned>(i)});
    return Make(fiveMiB_, "lines-5m.txt", lines, "");
  }
  // The long line's own bytes, as Long() holds them.
  std::string LongLine() const { return MakeLongLine(sizes_.line, kLineSeed); }

 private:
  struct Spec {
    std::uint64_t bytes, seed;
  };
  const std::string& Make(std::string& path, const char* name, const std::vector<Spec>& lines,
                          std::string_view last = "end") {
    if (!path.empty()) return path;
    const std::string out = dir_.Path(name);
    std::fprintf(stderr, "writing %s ...\n", name);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    bool ok = f != nullptr;
    for (const Spec& s : lines) {
      const std::string line = MakeLongLine(s.bytes, s.seed);
      ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
    }
    ok = ok && std::fwrite(last.data(), 1, last.size(), f) == last.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::perror(out.c_str());
      throw std::runtime_error("cannot write " + out);
    }
    return path = out;
  }

  dbcs::testing::TempDir dir_;
  Sizes sizes_;
  std::string long_, halves_, caret_, fiveMiB_;
};

// The keys the figures are made of.
enum class Key { kType, kEnter, kBackspace, kDelete, kUndo, kRedo, kPaste };

// Sends keys to an engine, directly or through the window, and times them.
class Keys {
 public:
  virtual ~Keys() = default;
  virtual TTextEditor& Engine() = 0;
  // Milliseconds from the key to its end (the window's: to its paint).
  virtual double Press(Key key) = 0;
  // Replaces the document by the file's lines.
  virtual void Load(const std::string& path) = 0;
  // What the next kPaste inserts at the caret.
  virtual void SetPasteText(std::string_view text) = 0;
  // The caret to Pos, nothing selected.
  virtual void Put(TTextPos pos) {
    TTextEditor& e = Engine();
    e.EndSelection();
    e.FCaretRow = pos.Row;
    e.FCaretCol = pos.Col;
    e.UpdateDisplayCol();
  }
  void Paste(std::string_view text) {
    SetPasteText(text);
    Press(Key::kPaste);
  }
};

class EngineKeys : public Keys {
 public:
  EngineKeys() : editor_(&box_) {}
  TTextEditor& Engine() override { return editor_; }
  double Press(Key key) override {
    auto t0 = Clock::now();
    switch (key) {
      case Key::kType:
        editor_.KeyPressed('a');
        break;
      case Key::kEnter:
        editor_.KeyPressed('\r');
        break;
      case Key::kBackspace:
        editor_.ExecuteKey(dbcs::VkBack, {});
        break;
      case Key::kDelete:
        editor_.ExecuteKey(dbcs::VkDelete, {});
        break;
      case Key::kUndo:
        editor_.ExecuteKey('Z', dbcs::ssCtrl);
        break;
      case Key::kRedo:
        editor_.ExecuteKey('Y', dbcs::ssCtrl);
        break;
      case Key::kPaste:  // the text primitive a paste ends in, without the clipboard
        editor_.InsertText({editor_.FCaretRow, editor_.FCaretCol}, paste_);
        break;
    }
    return Millis(Clock::now() - t0);
  }
  void Load(const std::string& path) override { editor_.LoadFromFile(path); }
  void SetPasteText(std::string_view text) override { paste_.assign(text); }

 private:
  dbcs::testing::FakePaintBox box_;
  TTextEditor editor_;
  std::string paste_;
};

void Settle() {
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
}

// The main window, shown with the keyboard; its engine is the global Editor.
class WindowKeys : public Keys {
 public:
  WindowKeys() {
    form_.show();
    QApplication::setActiveWindow(&form_);
    if (!QTest::qWaitForWindowExposed(&form_)) std::fprintf(stderr, "long_line_edit_bench: window not exposed\n");
    Settle();
  }
  TTextEditor& Engine() override { return *dbcs::Editor; }
  double Press(Key key) override {
    static constexpr struct {
      Qt::Key key;
      Qt::KeyboardModifiers mods;
    } kQtKeys[] = {{Qt::Key_A, Qt::NoModifier},         {Qt::Key_Return, Qt::NoModifier},
                   {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
                   {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_Y, Qt::ControlModifier},
                   {Qt::Key_V, Qt::ControlModifier}};
    const auto& k = kQtKeys[static_cast<int>(key)];
    auto t0 = Clock::now();
    QTest::keyClick(&form_, k.key, k.mods);
    Settle();
    return Millis(Clock::now() - t0);
  }
  void Load(const std::string& path) override {
    form_.WMDropFiles(path);
    Settle();
  }
  void SetPasteText(std::string_view text) override { dbcs::Clipboard().SetAsText(text); }
  // Painted once there, so the keys timed next do not scroll to it.
  void Put(TTextPos pos) override {
    Keys::Put(pos);
    form_.PaintBox1->repaint();
    Settle();
  }

 private:
  TForm1 form_;
};

// The ways the long line is made.
enum class Made { kLoaded, kPasted, kJoined, kHalf, kPastedWithBreaks };
constexpr const char* kMadeNames[] = {"loaded", "pasted", "joined", "half_after_enter", "pasted_with_breaks"};

// A character boundary at `part` of line row's length, read through the
// engine (the line is not copied out).
std::int32_t BoundaryAlong(TTextEditor& e, int row, double part) {
  auto col = static_cast<std::int32_t>(static_cast<double>(e.LineView(row).Size()) * part) + 1;
  if (e.IsTrailByte(row, col)) --col;
  return col;
}
std::int32_t MiddleOf(TTextEditor& e, int row) { return BoundaryAlong(e, row, 0.5); }

// Makes the long line in k's engine the way `how` says; returns its row.
int MakeLine(Keys& k, Made how, Files& files) {
  switch (how) {
    case Made::kLoaded:
      k.Load(files.Long());
      return 0;
    case Made::kPasted:
      k.Engine().Clear();
      k.Put({0, 1});
      k.Paste(files.LongLine());
      return 0;
    case Made::kJoined:
      k.Load(files.Halves());
      k.Put({1, 1});
      k.Press(Key::kBackspace);
      return 0;
    case Made::kHalf:
      k.Load(files.Long());
      k.Put({0, MiddleOf(k.Engine(), 0)});
      k.Press(Key::kEnter);
      return 1;
    case Made::kPastedWithBreaks:
      k.Engine().Clear();
      k.Put({0, 1});
      k.Paste("X\r\n" + files.LongLine() + "\r\nY");
      return 1;
  }
  return 0;
}

// Figures of one made line, each with its goal.
struct Figure {
  std::string name;
  double ms;
  double goalMs;
};

// The keys on the line at `row`, which every group of keys leaves as it found
// it; medians of `reps` runs.
std::vector<Figure> KeysOnLine(Keys& k, const std::string& prefix, int row, int reps, double keyGoal,
                               double pasteGoal) {
  TTextEditor& e = k.Engine();
  const auto n = static_cast<std::int32_t>(e.LineView(row).Size());
  const std::int32_t middle = MiddleOf(e, row);
  std::vector<Figure> out;
  std::vector<std::vector<double>> samples;
  // Times `keys` from `at` `reps` times; names[i] labels keys[i] (empty: not
  // reported, only run to put the line back).
  auto run = [&](TTextPos at, const std::vector<Key>& keys, const std::vector<std::string>& names, double goal) {
    samples.assign(keys.size(), {});
    for (int r = 0; r < reps; ++r) {
      k.Put(at);
      for (size_t i = 0; i < keys.size(); ++i) samples[i].push_back(k.Press(keys[i]));
    }
    for (size_t i = 0; i < keys.size(); ++i)
      if (!names[i].empty()) out.push_back({names[i], Median(samples[i]), goal});
  };
  const std::vector<Key> typeKeys = {Key::kType, Key::kUndo, Key::kRedo, Key::kUndo};
  run({row, 1}, typeKeys, {"type_at_start", "type_at_start_undo", "type_at_start_redo", ""}, keyGoal);
  // The line's first change, which the medians leave out.
  Print(prefix + "first_key_ms", samples[0][0]);
  run({row, middle}, typeKeys, {"type_in_middle", "type_in_middle_undo", "type_in_middle_redo", ""}, keyGoal);
  run({row, n + 1}, typeKeys, {"type_at_end", "type_at_end_undo", "type_at_end_redo", ""}, keyGoal);
  // Enter, then Backspace at the start of the new line joins it back; both
  // undone, then both redone.
  run({row, middle}, {Key::kEnter, Key::kBackspace, Key::kUndo, Key::kUndo, Key::kRedo, Key::kRedo},
      {"enter_in_middle", "join_back", "join_back_undo", "enter_undo", "enter_redo", "join_back_redo"}, keyGoal);
  run({row, middle}, {Key::kBackspace, Key::kUndo, Key::kRedo, Key::kUndo},
      {"backspace_in_middle", "backspace_undo", "backspace_redo", ""}, keyGoal);
  run({row, middle}, {Key::kDelete, Key::kUndo, Key::kRedo, Key::kUndo},
      {"delete_in_middle", "delete_undo", "delete_redo", ""}, keyGoal);
  k.SetPasteText(std::string(kPasteBytes, 'p'));
  run({row, middle}, {Key::kPaste, Key::kUndo}, {"paste_10mb_in_middle", "paste_10mb_undo"}, pasteGoal);
  k.SetPasteText({});
  if (e.LineView(row).Size() != static_cast<size_t>(n)) PrintText("warning", "the keys did not leave the line as it was");
  return out;
}

// Prints each figure and its verdict; returns the worst figure over its goal.
double Report(const std::string& prefix, const std::vector<Figure>& figures) {
  double worst = 0;
  for (const Figure& f : figures) {
    char verdict[64];
    std::snprintf(verdict, sizeof verdict, "%s %.4g ms", Verdict(f.ms <= f.goalMs), f.ms);
    char goal[32];
    std::snprintf(goal, sizeof goal, "_le_%gms", f.goalMs);
    PrintText(prefix + f.name + goal, verdict);
    worst = std::max(worst, f.ms / f.goalMs);
  }
  return worst;
}

// Every way of making the line, then the keys on it.
void KeysPart(Keys& k, const std::string& part, Files& files, int reps, double keyGoal, double pasteGoal) {
  double worst = 0;
  for (int how = 0; how < 5; ++how) {
    const std::string prefix = part + "." + kMadeNames[how] + ".";
    auto t0 = Clock::now();
    const int row = MakeLine(k, static_cast<Made>(how), files);
    Print(prefix + "make_s", Seconds(Clock::now() - t0));
    Print(prefix + "line_bytes", static_cast<double>(k.Engine().LineView(row).Size()));
    worst = std::max(worst, Report(prefix, KeysOnLine(k, prefix, row, reps, keyGoal, pasteGoal)));
  }
  Print(part + ".worst_vs_goal", worst);
  PrintText(part + ".every_key_within_its_goal", Verdict(worst <= 1));
}

// The first End, Shift+End, Down and Up onto a line just loaded: each the
// line's first visit. The file's three lines are alike; Down and Up come from
// three quarters along the line above and below.
void CaretPart(Files& files) {
  EngineKeys k;
  TTextEditor& e = k.Engine();
  const std::string& path = files.Caret();
  // From column 1, or (Col 0) from three quarters along the line.
  auto single = [&](const char* name, TTextPos from, auto&& command) {
    k.Load(path);
    if (from.Col == 0) from.Col = BoundaryAlong(e, from.Row, 0.75);
    k.Put(from);
    auto t0 = Clock::now();
    command();
    const double ms = Millis(Clock::now() - t0);
    Print(std::string("caret.") + name + "_landed_col", e.FCaretCol.Value());
    return Figure{name, ms, 1};
  };
  std::vector<Figure> figures = {
      single("first_end", {1, 1}, [&] { e.ExecuteKey(dbcs::VkEnd, {}); }),
      single("first_shift_end", {1, 1}, [&] { e.ExecuteKey(dbcs::VkEnd, dbcs::ssShift); }),
      single("first_down_to_far_column", {0, 0}, [&] { e.ExecuteKey(dbcs::VkDown, {}); }),
      single("first_up_to_far_column", {2, 0}, [&] { e.ExecuteKey(dbcs::VkUp, {}); }),
  };
  Print("caret.line_bytes", static_cast<double>(e.LineView(1).Size()));
  Report("caret.", figures);
}

// Runs f in a forked child, whose memory is its own; returns what it returned,
// with `measured` set only when the child ran to its end.
template <class R, class F>
R InChild(F&& f) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ResetPeakRss();
    // The child never unwinds into the parent's frames, which own the files.
    try {
      const R r = f();
      const ssize_t w = write(fds[1], &r, sizeof r);
      _exit(w == sizeof r ? 0 : 1);
    } catch (...) {
      _exit(1);
    }
  }
  close(fds[1]);
  R r{};
  const bool got = pid > 0 && read(fds[0], &r, sizeof r) == sizeof r;
  close(fds[0]);
  int status = 0;
  const bool ended = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!got || !ended) r = {};
  r.measured = got && ended;
  return r;
}

struct PeakFigures {
  bool measured = false;
  double fileBytes = -1, peakKb = -1, baseKb = -1, editS = -1;
};

struct PairFigures {
  bool measured = false;
  double pairs = 0, seconds = 0, rssGrowthKb = 0, indexGrowthBytes = 0, undoSteps = 0;
  bool intact = false;
};

// Enter and Backspace `pairs` times at the middle of line `row` of the loaded
// file, after one pair that makes the line's first change; stops early after
// `budgetS` seconds.
PairFigures Pairs(const std::string& path, int row, int pairs, double budgetS) {
  return InChild<PairFigures>([&] {
    EngineKeys k;
    TTextEditor& e = k.Engine();
    k.Load(path);
    const size_t bytes = e.LineView(row).Size();
    k.Put({row, MiddleOf(e, row)});
    k.Press(Key::kEnter);
    k.Press(Key::kBackspace);
    PairFigures r;
    const long rss0 = StatusKb("VmRSS:");
    const size_t index0 = e.Lines().IndexBytes();
    auto t0 = Clock::now();
    while (r.pairs < pairs && Seconds(Clock::now() - t0) < budgetS) {
      k.Press(Key::kEnter);
      k.Press(Key::kBackspace);
      ++r.pairs;
    }
    r.seconds = Seconds(Clock::now() - t0);
    r.rssGrowthKb = static_cast<double>(StatusKb("VmRSS:") - rss0);
    r.indexGrowthBytes = static_cast<double>(e.Lines().IndexBytes()) - static_cast<double>(index0);
    r.undoSteps = static_cast<double>(e.UndoStack().Count());
    r.intact = e.LineView(row).Size() == bytes;
    return r;
  });
}

void PeakReport(const PeakFigures& p) {
  const double ratio = p.peakKb * 1024 / p.fileBytes;
  Print("memory.five_mib_lines.file_bytes", p.fileBytes);
  Print("memory.five_mib_lines.edit_every_line_s", p.editS);
  Print("memory.five_mib_lines.rss_before_mb", p.baseKb / 1024);
  Print("memory.five_mib_lines.peak_rss_mb", p.peakKb / 1024);
  Print("memory.five_mib_lines.peak_rss_growth_vs_file", (p.peakKb - p.baseKb) * 1024 / p.fileBytes);
  char value[64];
  std::snprintf(value, sizeof value, "%s %.4g", Verdict(p.peakKb > 0 && ratio <= 1.1), ratio);
  PrintText("memory.five_mib_lines.peak_rss_le_1.1x_file", value);
}

void PairsReport(const PairFigures& longLine, const PairFigures& shortLine) {
  const bool complete = longLine.intact && shortLine.intact && longLine.pairs >= kPairs;
  const double storeKb = longLine.rssGrowthKb - shortLine.rssGrowthKb;
  Print("memory.pairs.done", longLine.pairs);
  Print("memory.pairs.long_line_s", longLine.seconds);
  Print("memory.pairs.undo_steps", longLine.undoSteps);
  Print("memory.pairs.rss_growth_kb", longLine.rssGrowthKb);
  Print("memory.pairs.short_line_rss_growth_kb", shortLine.rssGrowthKb);
  Print("memory.pairs.line_index_growth_bytes", longLine.indexGrowthBytes);
  Print("memory.pairs.long_line_share_kb", storeKb);
  PrintText("memory.pairs.what_grows",
            "rss_growth holds the undo steps of every pair and whatever the long line's store keeps; "
            "short_line_rss_growth the undo steps alone; long_line_share the difference");
  if (longLine.pairs < kPairs)
    PrintText("memory.pairs.note",
              "the time budget stopped the pairs early: both goals fail, the growth is of the pairs done");
  if (!longLine.intact || !shortLine.intact) PrintText("warning", "the pairs did not leave the line as it was");
  char value[64];
  std::snprintf(value, sizeof value, "%s %.4g KiB", Verdict(complete && storeKb <= 1024), storeKb);
  PrintText("memory.pairs.long_line_share_le_1mib", value);
  std::snprintf(value, sizeof value, "%s %.4g KiB", Verdict(complete && longLine.rssGrowthKb <= 1024),
                longLine.rssGrowthKb);
  PrintText("memory.pairs.rss_growth_le_1mib", value);
}

void MemoryPart(Files& files, double budgetS) {
  const std::string& many = files.FiveMiBLines();
  WarmCache(many);
  const PeakFigures p = InChild<PeakFigures>([&] {
    PeakFigures r;
    r.baseKb = static_cast<double>(StatusKb("VmHWM:"));
    r.fileBytes = static_cast<double>(std::filesystem::file_size(many));
    EngineKeys k;
    TTextEditor& e = k.Engine();
    k.Load(many);
    auto t0 = Clock::now();
    for (int row = 0; row < e.LineCount(); ++row) {
      if (e.LineView(row).Size() == 0) continue;
      k.Put({row, MiddleOf(e, row)});
      k.Press(Key::kType);
    }
    r.editS = Seconds(Clock::now() - t0);
    r.peakKb = static_cast<double>(StatusKb("VmHWM:"));
    return r;
  });
  if (!p.measured) {
    PrintText("memory.five_mib_lines.peak_rss_le_1.1x_file", "FAIL (the measuring process failed: out of memory?)");
  } else {
    PeakReport(p);
  }

  // The same pairs on the short line below the long one: what the undo steps
  // and the allocator take alone.
  const std::string& path = files.Long();
  const PairFigures longLine = Pairs(path, 0, kPairs, budgetS);
  const PairFigures shortLine = Pairs(path, 1, static_cast<int>(longLine.pairs), budgetS * 4);
  if (!longLine.measured || !shortLine.measured) {
    const char* failed = "FAIL (a measuring process failed: out of memory?)";
    PrintText("memory.pairs.long_line_share_le_1mib", failed);
    PrintText("memory.pairs.rss_growth_le_1mib", failed);
  } else {
    PairsReport(longLine, shortLine);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: long_line_edit_bench [--quick] [--part engine|window|caret|memory]... [--reps N] [--dir DIR]\n"
               "  without --part every part runs; --quick uses 16 MiB lines in place of 256 MiB;\n"
               "  --reps sets the runs of each key (3); DIR holds the temporary files ($TMPDIR or /tmp)\n");
  return 2;
}

int Run(int argc, char** argv) {
  bool quick = false;
  int reps = 3;
  std::vector<std::string> parts;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--quick")
      quick = true;
    else if (a == "--part" && i + 1 < argc)
      parts.emplace_back(argv[++i]);
    else if (a == "--reps" && i + 1 < argc)
      reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc)
      dir = argv[++i];
    else
      return Usage();
  }
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  dbcs::SetCodePage(932);
  const Sizes sizes = quick ? Sizes{16 * kMiB, 16 * kMiB, 40} : Sizes{256 * kMiB, 100 * kMiB, 200};
  Files files(dir, sizes);
  Print("line_bytes", static_cast<double>(sizes.line));
  Print("reps", reps);
  // The children of the memory part are forked before any thread exists.
  if (wanted("memory")) MemoryPart(files, 60);
  if (wanted("caret")) CaretPart(files);
  if (wanted("engine")) {
    EngineKeys k;
    KeysPart(k, "engine", files, reps, 1, 16);
  }
  if (wanted("window")) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dbcs::PinWindowFontFamily();
    WindowKeys k;
    KeysPart(k, "window", files, reps, 16, 16);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {  // the temporary files are gone with the frames
    std::fprintf(stderr, "long_line_edit_bench: %s\n", e.what());
    return 1;
  }
}
