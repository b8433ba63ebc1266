// Scale benchmark of the editing engine on a large corpus file.
//
//   engine_bench CORPUS
//
// Prints one figure per line as "name: value": load time against wc -l and vim,
// peak memory after loading, per-command latency on the loaded document, a
// 100 MiB multi-line insert and its undo, and caret costs on a 100 MiB line and
// on a run of a million lead bytes. Finishes with one "goalN_...: PASS|FAIL" line
// per goal. The engine runs with code page 932 throughout.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FakeView.h"
#include "bench_util.h"
#include "corpus.h"
#include "iEditor.h"

extern char** environ;

namespace {

using dbcs::TTextEditor;
using dbcs::TTextPos;
using namespace dbcsbench;

constexpr std::uint8_t kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

long VmHwmKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Runs argv with its standard streams on /dev/null; returns wall seconds, or
// a negative figure when it could not run or did not exit with status 0.
double RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double s = Seconds(Clock::now() - t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double MedianOfRuns(const std::vector<std::string>& args, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    double s = RunChild(args);
    if (s < 0) return -1;
    t.push_back(s);
  }
  return Median(t);
}

struct LoadFigures {
  double seconds = -1;
  long baseKb = -1;  // VmHWM before the engine existed
  long peakKb = -1;  // VmHWM right after LoadFromFile
};

// Median cost of a first touch of a fresh 4 KiB page of anonymous memory: on a
// virtual machine it can dominate any command that grows the heap.
double PageFaultUs() {
  const size_t bytes = size_t{32} << 20;
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return -1;
  madvise(m, bytes, MADV_NOHUGEPAGE);
  auto* p = static_cast<volatile char*>(m);
  std::vector<double> t;
  for (size_t i = 0; i < bytes; i += 4096) {
    auto t0 = Clock::now();
    p[i] = 1;
    t.push_back(Micros(Clock::now() - t0));
  }
  munmap(m, bytes);
  return Median(t);
}

// Loads the file in a fresh child process, so its peak memory is the load's alone.
LoadFigures LoadInChild(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    LoadFigures r;
    r.baseKb = VmHwmKb();
    {
      dbcs::testing::FakePaintBox box;
      TTextEditor editor(&box);
      auto t0 = Clock::now();
      editor.LoadFromFile(path);
      r.seconds = Seconds(Clock::now() - t0);
      r.peakKb = VmHwmKb();
    }
    ssize_t w = write(fds[1], &r, sizeof r);
    _exit(w == sizeof r ? 0 : 1);
  }
  close(fds[1]);
  LoadFigures r;
  if (pid < 0 || read(fds[0], &r, sizeof r) != sizeof r) r = {};
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return r;
}

std::uint64_t DocumentHash(const TTextEditor& e) {
  std::uint64_t h = static_cast<std::uint64_t>(e.LineCount());
  std::hash<std::string_view> hash;
  for (int i = 0; i < e.LineCount(); ++i) h = h * 0x100000001b3ULL ^ hash(e.Line(i));
  return h;
}

// Latency samples per command, each flagged when the thread was preempted.
class Recorder {
 public:
  template <class F>
  void Time(const std::string& name, const std::string& where, F&& f) {
    long before = Preemptions();
    auto t0 = Clock::now();
    f();
    auto t1 = Clock::now();
    bool preempted = Preemptions() != before;
    double us = Micros(t1 - t0);
    byCommand_[name].push_back(us);
    byWhere_[where].push_back(us);
    byBoth_[name + "@" + where].push_back(us);
    all_.push_back(us);
    if (!preempted) quiet_.push_back(us);
    else ++preempted_;
  }

  void Report() const {
    for (const auto& [name, v] : byCommand_) {
      Print("cmd." + name + ".p50_us", Quantile(v, 0.5));
      Print("cmd." + name + ".p99_us", Quantile(v, 0.99));
      Print("cmd." + name + ".max_us", Quantile(v, 1.0));
    }
    for (const auto& [where, v] : byWhere_) {
      Print("at." + where + ".p99_us", Quantile(v, 0.99));
      Print("at." + where + ".max_us", Quantile(v, 1.0));
    }
    // The command and location pairs with the worst 99th percentiles.
    std::vector<std::pair<double, std::string>> worst;
    for (const auto& [key, v] : byBoth_) worst.emplace_back(Quantile(v, 0.99), key);
    std::sort(worst.rbegin(), worst.rend());
    for (size_t i = 0; i < std::min<size_t>(8, worst.size()); ++i) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s p99_us=%.4g max_us=%.4g", worst[i].second.c_str(),
                    worst[i].first, Quantile(byBoth_.at(worst[i].second), 1.0));
      PrintText("slowest." + std::to_string(i + 1), buf);
    }
    Print("edit_samples", static_cast<double>(all_.size()));
    Print("edit_preempted_samples", static_cast<double>(preempted_));
    Print("edit_over_1ms_samples",
          static_cast<double>(std::count_if(all_.begin(), all_.end(), [](double u) { return u > 1000; })));
    Print("edit_p99_pooled_us", Quantile(all_, 0.99));
    Print("edit_p99_us", P99());
    PrintText("edit_p99_worst_command", worstCommand_);
    Print("edit_max_us", Max());
    Print("edit_max_unpreempted_us", Quantile(quiet_, 1.0));
  }
  // The worst 99th percentile of any one command: each must meet the goal.
  double P99() const {
    double worst = 0;
    for (const auto& [name, v] : byCommand_) {
      double q = Quantile(v, 0.99);
      if (q > worst) worst = q, worstCommand_ = name;
    }
    return worst;
  }
  double Max() const { return Quantile(all_, 1.0); }
  double QuietMax() const { return Quantile(quiet_, 1.0); }

 private:
  std::map<std::string, std::vector<double>> byCommand_, byWhere_, byBoth_;
  std::vector<double> all_, quiet_;
  size_t preempted_ = 0;
  mutable std::string worstCommand_;
};

volatile size_t g_sink;

// One round of every command at row r, leaving the text as it found it.
void EditRound(TTextEditor& e, Recorder& rec, int r, const std::string& where, dbcsbench::Rng& rng) {
  auto at = [&](const std::string& name, auto&& f) { rec.Time(name, where, f); };
  const int c = BoundaryAtOrBefore(e.Line(r), e.Line(r).size() / 2);
  auto place = [&] {
    e.EndSelection();
    e.FCaretRow = r;
    e.FCaretCol = c;
    e.UpdateDisplayCol();
  };
  const TTextPos p{r, c};

  at("insert_char", [&] { e.InsertText(p, "x"); });
  at("delete_char", [&] { e.DeleteText(p, {r, c + 1}); });
  at("insert_cr", [&] { e.InsertText(p, "\r"); });
  at("delete_join", [&] { e.DeleteText(p, {r + 1, 1}); });
  static const std::string multi = "ab\r\n\x82\xa0\x82\xa2\tcd\r\nef";
  at("insert_multiline", [&] { e.InsertText(p, multi); });
  at("get_text", [&] { g_sink = e.GetText(p, {r + 2, 3}).size(); });
  at("undo", [&] { e.Undo({}); });
  at("redo", [&] { e.Redo({}); });
  at("undo", [&] { e.Undo({}); });

  place();
  at("update_display_col", [&] { e.UpdateDisplayCol(); });
  at("apply_display_col", [&] { e.ApplyDisplayCol(); });
  at("move_right", [&] { e.MoveRight({}); });
  at("move_left", [&] { e.MoveLeft({}); });
  at("move_down", [&] { e.MoveDown({}); });
  at("move_up", [&] { e.MoveUp({}); });
  at("move_end", [&] { e.MoveEnd({}); });
  at("move_home", [&] { e.MoveHome({}); });

  place();
  for (std::uint8_t key : {kRight, kLeft, kDown, kUp, kEnd, kHome})
    at("select_key", [&] { e.ExecuteKey(key, dbcs::ssShift); });
  at("select_key", [&] { e.ExecuteKey(kEnd, dbcs::TShiftState(dbcs::ssShift | dbcs::ssCtrl)); });
  at("select_key", [&] { e.ExecuteKey(kHome, dbcs::TShiftState(dbcs::ssShift | dbcs::ssCtrl)); });
  e.EndSelection();

  for (int k = 0; k < 8; ++k) {
    int i = static_cast<int>(rng.Below(static_cast<std::uint32_t>(e.LineCount())));
    at("get_line", [&] { g_sink = e.Lines().Get(i).size(); });
  }
}

// Median microseconds of `runs` calls of f, each after setup.
template <class Setup, class F>
double MedianUs(int runs, Setup&& setup, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    setup();
    auto t0 = Clock::now();
    f();
    t.push_back(Micros(Clock::now() - t0));
  }
  return Median(t);
}

struct LongLineResult {
  double startStepP50Us = 0;    // typical MoveRight among the first steps
  double midToEndRatio = 0;     // per-byte cost at the end over that at the middle
};

// Caret costs at the start, middle and end of a one-line document.
LongLineResult CaretCosts(const std::string& tag, const std::string& line) {
  dbcs::testing::FakePaintBox box;
  TTextEditor e(&box);
  auto t0 = Clock::now();
  e.InsertText({0, 1}, line);
  Print(tag + ".insert_s", Seconds(Clock::now() - t0));
  e.UpdateDisplayCol();

  const int n = static_cast<int>(line.size());
  struct Pos {
    const char* name;
    int col;
  };
  const Pos positions[] = {{"start", 1},
                           {"middle", BoundaryAtOrBefore(line, line.size() / 2)},
                           {"end", n + 1}};
  const int runs = n > 10'000'000 ? 3 : 9;
  LongLineResult res;
  double midPerByte = 0, endPerByte = 0;
  for (const Pos& pos : positions) {
    auto put = [&] {
      e.FCaretRow = 0;
      e.FCaretCol = pos.col;
    };
    // Bytes each command must read: the text before the caret (MoveEnd: all).
    const double before = pos.col - 1, all = n;
    auto report = [&](const std::string& cmd, double us, double bytesRead) {
      Print(tag + "." + cmd + "." + pos.name + "_us", us);
      if (bytesRead >= 100'000) {
        double nsPerByte = us * 1000 / bytesRead;
        Print(tag + "." + cmd + "." + pos.name + "_ns_per_byte", nsPerByte);
        if (cmd == "move_right" || cmd == "move_left" || cmd == "apply_display_col")
          (pos.col == n + 1 ? endPerByte : midPerByte) += nsPerByte;
      }
    };
    if (pos.col <= n)
      report("move_right", MedianUs(runs, put, [&] { e.MoveRight({}); }), before);
    if (pos.col > 1)
      report("move_left", MedianUs(runs, put, [&] { e.MoveLeft({}); }), before);
    report("move_home", MedianUs(runs, put, [&] { e.MoveHome({}); }), 0);
    report("move_end", MedianUs(runs, put, [&] { e.MoveEnd({}); }), all);
    put();
    e.UpdateDisplayCol();
    const std::int32_t display = e.FDisplayCol;
    report("apply_display_col", MedianUs(runs, [&] { e.FCaretCol = 1; e.FDisplayCol = display; },
                                         [&] { e.ApplyDisplayCol(); }),
           before);
    if (e.FCaretCol != pos.col) PrintText(tag + ".warning", "ApplyDisplayCol moved the caret off its column");
  }
  // Consecutive steps from the start of the line: each must cost microseconds.
  e.FCaretCol = 1;
  std::vector<double> steps;
  for (int i = 0; i < 2000 && e.FCaretCol <= n; ++i) {
    auto s0 = Clock::now();
    e.MoveRight({});
    steps.push_back(Micros(Clock::now() - s0));
  }
  Print(tag + ".right_steps_from_start.p50_us", Quantile(steps, 0.5));
  Print(tag + ".right_steps_from_start.max_us", Quantile(steps, 1.0));
  res.startStepP50Us = Quantile(steps, 0.5);
  res.midToEndRatio = midPerByte > 0 ? endPerByte / midPerByte : 0;
  return res;
}


// Goal 1 and 2: load time against wc -l and vim, warm cache, median of 3; peak
// memory right after loading.
void LoadPart(const std::string& path, double fileBytes) {
  const double wc = MedianOfRuns({"wc", "-l", path}, 3);
  Print("wc_s", wc);
  const double vim =
      MedianOfRuns({"vim", "-u", "NONE", "-N", "-n", "-es", "-c", "normal! G", "-c", "q!", path}, 3);
  Print("vim_s", vim);

  std::vector<double> loads;
  long peakKb = 0, baseKb = 0;
  for (int i = 0; i < 3; ++i) {
    LoadFigures f = LoadInChild(path);
    if (f.seconds < 0) {
      PrintText("load_error", "loading in a child process failed");
      return;
    }
    loads.push_back(f.seconds);
    peakKb = std::max(peakKb, f.peakKb);
    baseKb = std::max(baseKb, f.baseKb);
  }
  const double load = Median(loads);
  const double rssRatio = static_cast<double>(peakKb) * 1024 / fileBytes;
  Print("load_s", load);
  Print("load_ratio_to_wc", load / wc);
  Print("load_ratio_to_vim", vim > 0 ? load / vim : -1);
  Print("rss_before_load_mb", static_cast<double>(baseKb) / 1024);
  Print("peak_rss_mb", static_cast<double>(peakKb) / 1024);
  Print("peak_rss_ratio", rssRatio);
  PrintText("goal1_load_vs_wc_le_12", Verdict(load <= 12 * wc));
  PrintText("goal1_load_vs_vim_le_0.5", vim > 0 ? Verdict(load <= 0.5 * vim) : "vim did not run");
  PrintText("goal2_peak_rss_le_1.15", Verdict(rssRatio <= 1.15));
}

// Goals 3 and 4: single commands on the loaded document, then a 100 MiB insert
// into its middle and the undo of it.
void EditPart(const std::string& path, int rounds) {
  dbcs::testing::FakePaintBox box;
  TTextEditor e(&box);
  e.LoadFromFile(path);
  const int lines = e.LineCount();
  Print("lines", lines);
  const std::uint64_t hash = DocumentHash(e);

  // Locations rotate every round, so each command also runs right after edits
  // elsewhere: first line, then last, then middle, then a random line.
  Recorder rec;
  dbcsbench::Rng rng(42);
  const char* names[] = {"first", "last", "middle", "random"};
  for (int round = 0; round < rounds; ++round) {
    int which = round % 4;
    int count = e.LineCount();
    int r = which == 0   ? 0
            : which == 1 ? count - 1
            : which == 2 ? count / 2
                         : static_cast<int>(rng.Below(static_cast<std::uint32_t>(count)));
    EditRound(e, rec, r, names[which], rng);
  }
  rec.Report();

  const std::string text = dbcsbench::MakeText(std::uint64_t{100} << 20, dbcsbench::kInsertSeed);
  const int mid = e.LineCount() / 2;
  const TTextPos p{mid, BoundaryAtOrBefore(e.Line(mid), e.Line(mid).size() / 2)};
  auto t0 = Clock::now();
  e.InsertText(p, text);
  const double bigInsert = Seconds(Clock::now() - t0);
  Print("big_insert_lines", e.LineCount() - lines);
  t0 = Clock::now();
  e.Undo({});
  const double bigUndo = Seconds(Clock::now() - t0);
  t0 = Clock::now();
  e.Redo({});
  Print("big_redo_s", Seconds(Clock::now() - t0));
  e.Undo({});
  Print("big_insert_s", bigInsert);
  Print("big_undo_s", bigUndo);

  const bool intact = e.LineCount() == lines && DocumentHash(e) == hash;
  PrintText("goal3_p99_le_100us", Verdict(rec.P99() <= 100));
  PrintText("goal3_max_le_1ms", Verdict(rec.Max() <= 1000));
  PrintText("goal3_max_le_1ms_unpreempted", Verdict(rec.QuietMax() <= 1000));
  PrintText("goal4_big_insert_le_1s", Verdict(bigInsert <= 1));
  PrintText("goal4_big_undo_le_1s", Verdict(bigUndo <= 1));
  PrintText("document_restored_after_edits", Verdict(intact));
}

// Goal 5: caret costs on a 100 MiB line and on a run of a million lead bytes.
// Linear: steps near the start cost microseconds, and the cost per byte read
// does not grow from the middle of a line to its end.
void CaretPart() {
  bool linear = true;
  for (const LongLineResult& r :
       {CaretCosts("long_line", dbcsbench::MakeLongLine(std::uint64_t{100} << 20, dbcsbench::kLongLineSeed)),
        CaretCosts("lead_run", std::string(1'000'000, '\x82') + "a")})
    linear = linear && r.startStepP50Us < 100 && r.midToEndRatio < 1.5;
  PrintText("goal5_linear", Verdict(linear));
}

int Usage() {
  std::fprintf(stderr,
               "usage: engine_bench CORPUS [--part load|edits|caret]... [--rounds N]\n"
               "  without --part every part runs; --rounds sets the edit rounds (4000)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  std::vector<std::string> parts;
  int rounds = 4000;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--part" && i + 1 < argc)
      parts.emplace_back(argv[++i]);
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(4, std::atoi(argv[++i]));
    else if (path.empty() && !a.starts_with("--"))
      path = a;
    else
      return Usage();
  }
  if (path.empty()) return Usage();
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  dbcs::SetCodePage(932);

  const double fileBytes = static_cast<double>(WarmCache(path));
  if (fileBytes <= 0) {
    std::fprintf(stderr, "engine_bench: cannot read %s\n", path.c_str());
    return 1;
  }
  Print("file_bytes", fileBytes);
  Print("machine_page_fault_us", PageFaultUs());
  if (wanted("load")) LoadPart(path, fileBytes);
  if (wanted("edits")) EditPart(path, rounds);
  if (wanted("caret")) CaretPart();
  return 0;
}
