// Scale benchmark of the editing engine on a large corpus file.
//
//   engine_bench CORPUS [--shapes DIR]
//
// Prints one figure per line as "name: value": load time against wc -l and vim,
// peak memory after loading, per-command latency on the loaded document, a
// 100 MiB multi-line insert and its undo, caret costs on a 100 MiB line and
// on a run of a million lead bytes, and loads of files of one line shape each
// (found in DIR, by default the corpus's folder; made by gen_corpus). Finishes
// with one "<figure>_le_<bound>: PASS|FAIL" line per goal. The engine runs with code page
// 932 throughout.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "CaretPlacement.h"
#include "FakeView.h"
#include "bench_util.h"
#include "corpus.h"
#include "iEditor.h"

extern char** environ;

namespace {

using dbcs::TTextEditor;
using dbcs::TTextPos;
using dbcs::testing::PlaceCaret;
using namespace dbcsbench;

using dbcs::VkDown, dbcs::VkEnd, dbcs::VkHome, dbcs::VkLeft, dbcs::VkRight, dbcs::VkUp;

long VmHwmKb() { return StatusKb("VmHWM:"); }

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
  long long lines = -1;
  long long indexBytes = -1;  // what the line store holds besides the text
  long baseKb = -1;  // VmHWM before the engine existed
  long peakKb = -1;  // VmHWM right after LoadFromFile
  // Filled by an action run after the load, when one is given.
  double actionSeconds = -1, undoSeconds = -1, copySeconds = -1;
  long long actionBytes = -1, linesAfterUndo = -1;
  long actionPeakKb = -1;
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
LoadFigures LoadInChild(const std::string& path,
                        const std::function<void(TTextEditor&, LoadFigures&)>& then = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    LoadFigures r;
    ResetPeakRss();
    r.baseKb = VmHwmKb();
    {
      dbcs::testing::FakePaintBox box;
      TTextEditor editor(&box);
      auto t0 = Clock::now();
      editor.LoadFromFile(path);
      r.seconds = Seconds(Clock::now() - t0);
      r.peakKb = VmHwmKb();
      r.lines = editor.LineCount();
      r.indexBytes = static_cast<long long>(editor.Lines().IndexBytes());
      if (then) then(editor, r);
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
    PlaceCaret(e, r, c);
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
  for (std::uint8_t key : {VkRight, VkLeft, VkDown, VkUp, VkEnd, VkHome})
    at("select_key", [&] { e.ExecuteKey(key, dbcs::ssShift); });
  at("select_key", [&] { e.ExecuteKey(VkEnd, dbcs::TShiftState(dbcs::ssShift | dbcs::ssCtrl)); });
  at("select_key", [&] { e.ExecuteKey(VkHome, dbcs::TShiftState(dbcs::ssShift | dbcs::ssCtrl)); });
  e.EndSelection();

  for (int k = 0; k < 8; ++k) {
    int i = static_cast<int>(rng.Below(static_cast<std::uint32_t>(e.LineCount())));
    at("get_line", [&] { g_sink = e.Lines().Get(i).size(); });
  }
}

// Median microseconds of `runs` calls of f, each after setup.
template <class Setup, class F>
double MedianUs(int runs, Setup&& setup, F&& f, double* maxUs = nullptr) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    setup();
    auto t0 = Clock::now();
    f();
    t.push_back(Micros(Clock::now() - t0));
  }
  if (maxUs) *maxUs = std::max(*maxUs, Quantile(t, 1.0));
  return Median(t);
}

struct LongLineResult {
  double startStepP50Us = 0;  // typical MoveRight among the first steps
  double maxUs = 0;           // the slowest caret command, after the first visit
  double firstVisitUs = 0;    // the first End on the line, which finds its checkpoints
};

// Caret costs at the start, middle and end of a one-line document.
LongLineResult CaretCosts(const std::string& tag, const std::string& line) {
  dbcs::testing::FakePaintBox box;
  TTextEditor e(&box);
  auto t0 = Clock::now();
  e.InsertText({0, 1}, line);
  Print(tag + ".insert_s", Seconds(Clock::now() - t0));
  PlaceCaret(e, 0, 1);

  // An edit at the line's start forgets what the insertion found along it.
  e.InsertText({0, 1}, "x");
  e.DeleteText({0, 1}, {0, 2});
  LongLineResult res;
  t0 = Clock::now();
  e.MoveEnd({});
  res.firstVisitUs = Micros(Clock::now() - t0);
  Print(tag + ".first_move_end_us", res.firstVisitUs);

  const int n = static_cast<int>(line.size());
  struct Pos {
    const char* name;
    int col;
  };
  const Pos positions[] = {{"start", 1},
                           {"middle", BoundaryAtOrBefore(line, line.size() / 2)},
                           {"end", n + 1}};
  const int runs = 9;
  for (const Pos& pos : positions) {
    auto put = [&] {
      e.FCaretRow = 0;
      e.FCaretCol = pos.col;
    };
    auto report = [&](const std::string& cmd, double us) { Print(tag + "." + cmd + "." + pos.name + "_us", us); };
    double* worst = &res.maxUs;
    if (pos.col <= n) report("move_right", MedianUs(runs, put, [&] { e.MoveRight({}); }, worst));
    if (pos.col > 1) report("move_left", MedianUs(runs, put, [&] { e.MoveLeft({}); }, worst));
    report("move_home", MedianUs(runs, put, [&] { e.MoveHome({}); }, worst));
    report("move_end", MedianUs(runs, put, [&] { e.MoveEnd({}); }, worst));
    report("shift_end", MedianUs(runs, [&] { put(); e.EndSelection(); },
                                 [&] { e.ExecuteKey(VkEnd, dbcs::ssShift); }, worst));
    put();
    e.EndSelection();
    e.UpdateDisplayCol();
    const dbcs::TCells display = e.FDisplayCol;
    // Up, Down, pages, clicks and the wheel land on a line by its remembered column.
    report("apply_display_col", MedianUs(runs, [&] { e.FCaretCol = 1; e.FDisplayCol = display; },
                                         [&] { e.ApplyDisplayCol(); }, worst));
    if (e.FCaretCol != pos.col) PrintText(tag + ".warning", "ApplyDisplayCol moved the caret off its column");
  }
  // Consecutive steps from the start of the line: each must cost microseconds.
  PlaceCaret(e, 0, 1);
  std::vector<double> steps;
  for (int i = 0; i < 2000 && e.FCaretCol <= n; ++i) {
    auto s0 = Clock::now();
    e.MoveRight({});
    steps.push_back(Micros(Clock::now() - s0));
  }
  Print(tag + ".right_steps_from_start.p50_us", Quantile(steps, 0.5));
  Print(tag + ".right_steps_from_start.max_us", Quantile(steps, 1.0));
  res.startStepP50Us = Quantile(steps, 0.5);
  res.maxUs = std::max(res.maxUs, Quantile(steps, 1.0));
  Print(tag + ".caret_max_us", res.maxUs);
  return res;
}


// Load time against wc -l and vim, warm cache, median of 3; peak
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
  PrintText("load_le_12x_wc", Verdict(load <= 12 * wc));
  PrintText("load_le_half_vim", vim > 0 ? Verdict(load <= 0.5 * vim) : "vim did not run");
  PrintText("peak_rss_le_1.15x_file", Verdict(rssRatio <= 1.15));
}

// Single commands on the loaded document, then a 100 MiB insert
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
  PrintText("edit_p99_le_100us", Verdict(rec.P99() <= 100));
  PrintText("edit_max_le_1ms", Verdict(rec.Max() <= 1000));
  PrintText("edit_max_unpreempted_le_1ms", Verdict(rec.QuietMax() <= 1000));
  PrintText("big_insert_le_1s", Verdict(bigInsert <= 1));
  PrintText("big_undo_le_1s", Verdict(bigUndo <= 1));
  PrintText("big_insert_le_0.5s", Verdict(bigInsert <= 0.5));
  PrintText("big_undo_le_0.5s", Verdict(bigUndo <= 0.5));
  PrintText("document_restored_after_edits", Verdict(intact));
}

// Every caret command on a 100 MiB line and on a run of a million
// lead bytes within 1 ms, wherever the caret is, once the line has been
// visited; the first visit is reported beside it.
void CaretPart() {
  double worst = 0, firstVisit = 0;
  for (const LongLineResult& r :
       {CaretCosts("long_line", dbcsbench::MakeLongLine(std::uint64_t{100} << 20, dbcsbench::kLongLineSeed)),
        CaretCosts("lead_run", std::string(1'000'000, '\x82') + "a")}) {
    worst = std::max(worst, r.maxUs);
    firstVisit = std::max(firstVisit, r.firstVisitUs);
  }
  Print("caret_max_us", worst);
  Print("caret_first_visit_max_us", firstVisit);
  PrintText("caret_max_le_1ms", Verdict(worst <= 1000));
}

// Median load of `runs` loads, each in a fresh child; the highest peak memory.
LoadFigures MedianLoad(const std::string& path, int runs) {
  std::vector<double> t;
  LoadFigures worst;
  for (int i = 0; i < runs; ++i) {
    LoadFigures f = LoadInChild(path);
    if (f.seconds < 0) return {};
    t.push_back(f.seconds);
    worst.peakKb = std::max(worst.peakKb, f.peakKb);
    worst.baseKb = std::max(worst.baseKb, f.baseKb);
    worst.lines = f.lines;
    worst.indexBytes = f.indexBytes;
  }
  worst.seconds = Median(t);
  return worst;
}

std::uint64_t FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Files that end early, files of any line shape, the load of the corpus
// against wc -l with reading and splitting overlapped, and the undo text of a
// whole file of line breaks deleted.
void ShapesPart(const std::string& corpus, double corpusBytes, const std::string& dir) {
  bool ok = true;
  auto fail = [&](const std::string& what) {
    PrintText("shapes_error", what);
    ok = false;
  };
  const double wc = MedianOfRuns({"wc", "-l", corpus}, 5);
  const LoadFigures base = MedianLoad(corpus, 5);
  if (wc <= 0 || base.seconds <= 0) return fail("corpus load or wc did not run");
  const double perByte = base.seconds / corpusBytes;
  // Memory the load itself took: this process's own pages are in both. The
  // child may reuse pages its parent had already, so the text and the index
  // the store reports are a floor.
  auto grownRatio = [](const LoadFigures& f, double bytes) {
    const double grown = static_cast<double>(f.peakKb - f.baseKb) * 1024;
    return std::max(grown, bytes + static_cast<double>(f.indexBytes)) / bytes;
  };
  const double rss = grownRatio(base, corpusBytes);
  Print("corpus.wc_s", wc);
  Print("corpus.load_s", base.seconds);
  Print("corpus.load_ratio_to_wc", base.seconds / wc);
  Print("corpus.peak_rss_ratio", rss);
  PrintText("corpus.load_le_2x_wc", Verdict(base.seconds <= 2 * wc));
  PrintText("corpus.peak_rss_le_1.15x_file", Verdict(rss <= 1.15));

  // Loads the file from a warm cache; false when it is missing.
  auto measure = [&](const std::string& path, int runs, double& bytes, LoadFigures& f) {
    bytes = static_cast<double>(FileBytes(path));
    if (bytes <= 0) {
      fail(path + " missing");
      return false;
    }
    WarmCache(path);
    f = MedianLoad(path, runs);
    return true;
  };

  // Text that stops at its first zero byte: only "hello" is read, whatever follows.
  bool early = true;
  for (const char* name : {"sparse-6g.txt", "zeros-1g.txt"}) {
    const std::string tag = std::string("ends_early.") + std::string(name).substr(0, std::string(name).find('.'));
    double bytes;
    LoadFigures f;
    if (!measure(dir + "/" + name, 5, bytes, f)) {
      early = false;
      continue;
    }
    const double grownMb = static_cast<double>(f.peakKb - f.baseKb) / 1024;
    Print(tag + ".file_bytes", bytes);
    Print(tag + ".open_s", f.seconds);
    Print(tag + ".peak_rss_growth_mb", grownMb);
    Print(tag + ".lines", static_cast<double>(f.lines));
    early = early && f.lines == 1 && f.seconds >= 0 && f.seconds <= 0.1 && grownMb <= 16;
  }
  PrintText("ends_early.open_le_0.1s_rss_growth_le_16mb", Verdict(early));

  // Files of one line shape: time per byte against the corpus's, peak memory.
  bool shapes = true;
  for (const char* shape : {"lf", "cr", "crlf", "onebyte"}) {
    const std::string tag = std::string("shape.") + shape;
    double bytes;
    LoadFigures f;
    if (!measure(dir + "/shape-" + shape + ".txt", 3, bytes, f)) {
      shapes = false;
      continue;
    }
    const double unit = static_cast<double>(dbcsbench::ShapeUnit(shape).size());
    const double ratio = f.seconds / bytes / perByte;
    const double rssRatio = grownRatio(f, bytes);
    Print(tag + ".load_s", f.seconds);
    Print(tag + ".lines", static_cast<double>(f.lines));
    Print(tag + ".per_byte_vs_corpus", ratio);
    Print(tag + ".index_mb", static_cast<double>(f.indexBytes) / (1 << 20));
    Print(tag + ".peak_rss_ratio", rssRatio);
    if (f.lines != static_cast<long long>(bytes / unit)) fail(tag + " loaded the wrong number of lines");
    shapes = shapes && f.seconds > 0 && ratio <= 3 && rssRatio <= 2 && f.lines == static_cast<long long>(bytes / unit);
  }
  PrintText("shape.load_per_byte_le_3x_corpus_rss_le_2x_file", Verdict(shapes));

  // The whole LF file deleted, then undone: the text kept to put it back.
  const std::string lfPath = dir + "/shape-lf.txt";
  const double lfBytes = static_cast<double>(FileBytes(lfPath));
  WarmCache(lfPath);
  const LoadFigures d = LoadInChild(lfPath, [](TTextEditor& e, LoadFigures& r) {
    const int last = e.LineCount() - 1;
    auto t0 = Clock::now();
    e.DeleteText({0, 1}, {last, static_cast<std::int32_t>(e.Line(last).size() + 1)});
    r.actionSeconds = Seconds(Clock::now() - t0);
    if (const auto* ins = dynamic_cast<const dbcs::TInsertCommand*>(e.UndoStack().Peek()))
      r.actionBytes = static_cast<long long>(ins->FText.Size());
    t0 = Clock::now();
    e.Undo({});
    r.undoSeconds = Seconds(Clock::now() - t0);
    r.linesAfterUndo = e.LineCount();
    r.actionPeakKb = VmHwmKb();
  });
  const double undoText = static_cast<double>(d.actionBytes) / lfBytes;
  const double deletePeak = static_cast<double>(d.actionPeakKb - d.baseKb) * 1024 / lfBytes;
  Print("lf_delete_all.delete_s", d.actionSeconds);
  Print("lf_delete_all.undo_s", d.undoSeconds);
  Print("lf_delete_all.undo_text_vs_file", undoText);
  Print("lf_delete_all.peak_rss_vs_file", deletePeak);
  PrintText("lf_delete_all.undo_text_le_restored_bytes",
            Verdict(d.actionBytes > 0 && undoText <= 1 && d.linesAfterUndo == d.lines));
  if (!ok) PrintText("shapes_incomplete", "FAIL");
}

int Usage() {
  std::fprintf(stderr,
               "usage: engine_bench CORPUS [--part load|edits|caret|shapes|whole]... [--rounds N] [--shapes DIR]\n"
               "  without --part every part runs; --rounds sets the edit rounds (4000);\n"
               "  --shapes names the folder of the line-shape files (the corpus's own)\n");
  return 2;
}

}  // namespace

// The whole corpus selected by keys, copied, deleted and put back by undo,
// each key within a second.
void WholePart(const std::string& corpus) {
  const LoadFigures f = LoadInChild(corpus, [](TTextEditor& e, LoadFigures& r) {
    const dbcs::TShiftState all(static_cast<std::uint8_t>(dbcs::ssCtrl | dbcs::ssShift));
    const std::uint64_t hash = DocumentHash(e);
    e.ExecuteKey(VkEnd, all);
    auto t0 = Clock::now();
    e.ExecuteKey('C', dbcs::ssCtrl);
    r.copySeconds = Seconds(Clock::now() - t0);
    e.ExecuteKey(VkHome, dbcs::ssCtrl);
    e.ExecuteKey(VkEnd, all);
    t0 = Clock::now();
    e.ExecuteKey(dbcs::VkDelete, {});
    r.actionSeconds = Seconds(Clock::now() - t0);
    r.actionBytes = e.LineCount() == 1 && e.Line(0).empty() ? 0 : -1;
    t0 = Clock::now();
    e.ExecuteKey('Z', dbcs::ssCtrl);
    r.undoSeconds = Seconds(Clock::now() - t0);
    r.linesAfterUndo = DocumentHash(e) == hash ? e.LineCount() : -1;
  });
  Print("whole.copy_s", f.copySeconds);
  Print("whole.delete_s", f.actionSeconds);
  Print("whole.undo_s", f.undoSeconds);
  const bool ran = f.copySeconds >= 0 && f.actionBytes == 0 && f.linesAfterUndo == f.lines;
  if (!ran) PrintText("whole_error", "the document was not emptied or not restored");
  PrintText("whole.copy_le_1s", Verdict(ran && f.copySeconds <= 1));
  PrintText("whole.delete_le_1s", Verdict(ran && f.actionSeconds <= 1));
  PrintText("whole.undo_le_1s", Verdict(ran && f.undoSeconds <= 1));
}

int main(int argc, char** argv) {
  std::string path;
  std::vector<std::string> parts;
  std::string shapesDir;
  int rounds = 4000;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--part" && i + 1 < argc)
      parts.emplace_back(argv[++i]);
    else if (a == "--shapes" && i + 1 < argc)
      shapesDir = argv[++i];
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
  if (wanted("shapes")) {
    if (shapesDir.empty()) shapesDir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    ShapesPart(path, fileBytes, shapesDir);
  }
  if (wanted("whole")) WholePart(path);
  return 0;
}
