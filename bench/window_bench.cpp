// Benchmark of the real main window on Qt's offscreen platform.
//
//   window_bench [--part long|keys|shapes|open|dialog|whole]... [--keys N] [--runs N] LONG SHORT CORPUS
//
// long: LONG, one 100 MiB line, and SHORT, the same bytes as ~60-byte lines,
//   each opened through the window's drop handler (load, scroll range, paint
//   at once): open plus first paint of the one against the other; then repaint
//   times with the caret at places along the long line.
// keys: CORPUS opened in the window, then a seeded mix of keystrokes sent to
//   the window as key events, each timed from the event to the end of the
//   paint it causes.
//
// shapes: 16 MiB lines of characters that have no width in their code page,
//   of TABs and of lone lead bytes, a million lead bytes, and LONG, each
//   followed by a short line (files made beside LONG once): every caret
//   command, typing, Enter and the join back, undo, redo, the wheel and
//   clicks, timed from the event to the end of its paint, and a repaint
//   after each.
// whole: CORPUS opened, with the time to its first progress, then all of it
//   copied, deleted and put back; then one 256 MiB line (made beside LONG
//   once) copied, with the time to its copy's first progress.
// dialog: the open dialog on a folder of 100,000 empty files (made in a
//   temporary folder): from the menu command to the dialog shown with every
//   name listed, and from a typed letter to its completion list.
//
// Prints "name: value" lines and one "<figure>_le_<bound>: PASS|FAIL" line per goal.
// Code page 932 throughout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CaretPlacement.h"
#include "Unit1.h"
#include "bench_util.h"
#include "corpus.h"
#include "platform/qt/QtClipboard.h"

namespace {

using namespace dbcsbench;
using dbcs::Editor;
using dbcs::testing::PlaceCaret;

constexpr std::uint64_t kKeySeed = 0x5eed'0004;

double Millis(Clock::duration d) { return Micros(d) / 1000; }

// Counts every event the application delivers, so a caller can wait until
// nothing it caused is left in the queue.
class EventCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent*) override {
    ++count;
    return false;
  }
  long count = 0;
};

EventCounter* g_events = nullptr;

// Delivers whatever is queued, and whatever that queues in turn (a paint
// updates the status text, which asks for its own paint), until a round
// delivers nothing.
void Settle() {
  for (int round = 0; round < 20; ++round) {
    const long before = g_events->count;
    QCoreApplication::processEvents();
    if (g_events->count == before) return;
  }
}

// The window, shown, with its view's paints counted.
class Window {
 public:
  Window() : form_(std::make_unique<TForm1>()) {
    inner_ = form_->PaintBox1->OnPaint;
    form_->PaintBox1->OnPaint = [this] {
      inner_();
      ++paints;
    };
    form_->show();
    QApplication::setActiveWindow(form_.get());
    if (!QTest::qWaitForWindowExposed(form_.get())) std::fprintf(stderr, "window_bench: window not exposed\n");
    Settle();
  }
  ~Window() { form_->PaintBox1->OnPaint = inner_; }
  TForm1& Form() { return *form_; }
  // Paints the view at once; milliseconds.
  double Repaint() {
    const int before = paints;
    auto t0 = Clock::now();
    form_->PaintBox1->repaint();
    const double ms = Millis(Clock::now() - t0);
    if (paints == before) std::fprintf(stderr, "window_bench: repaint did not paint\n");
    return ms;
  }

  int paints = 0;

 private:
  std::unique_ptr<TForm1> form_;
  std::function<void()> inner_;
};

// --- Part long

struct PaintStats {
  std::vector<double> all;  // every repaint, ms
  void Add(const std::string& place, const std::vector<double>& ms) {
    Print("long.paint." + place + ".median_ms", Median(ms));
    Print("long.paint." + place + ".max_ms", Quantile(ms, 1.0));
    all.insert(all.end(), ms.begin(), ms.end());
  }
};

std::vector<double> Repaints(Window& w, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) ms.push_back(w.Repaint());
  return ms;
}

// Sends a key to the window and waits for the paint it causes; milliseconds.
double KeyToPaint(Window& w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  auto t0 = Clock::now();
  QTest::keyClick(&w.Form(), key, mods);
  Settle();
  return Millis(Clock::now() - t0);
}

// Repaint times after each of `steps` presses of key; key-to-paint times are
// reported on the side (they include the engine's caret command).
std::vector<double> StepAndRepaint(Window& w, const std::string& place, Qt::Key key, int steps) {
  std::vector<double> keyMs, paintMs;
  for (int i = 0; i < steps; ++i) {
    keyMs.push_back(KeyToPaint(w, key));
    paintMs.push_back(w.Repaint());
  }
  Print("long.key_to_paint." + place + ".median_ms", Median(keyMs));
  Print("long.key_to_paint." + place + ".max_ms", Quantile(keyMs, 1.0));
  return paintMs;
}

// Opens path in a new window through the drop handler; seconds from the call
// to the end of the first paint.
double OpenAndPaint(const std::string& path, std::unique_ptr<Window>* keep = nullptr) {
  auto w = std::make_unique<Window>();
  const int before = w->paints;
  auto t0 = Clock::now();
  w->Form().WMDropFiles(path);
  const double s = Seconds(Clock::now() - t0);
  if (w->paints != before + 1) std::fprintf(stderr, "window_bench: opening %s did not paint once\n", path.c_str());
  if (keep) *keep = std::move(w);
  return s;
}

void LongPart(const std::string& longPath, const std::string& shortPath, int runs) {
  WarmCache(longPath);
  WarmCache(shortPath);
  std::vector<double> longS, shortS;
  std::unique_ptr<Window> kept;
  // Alternating, so drifts of the machine's load fall on both alike.
  for (int i = 0; i < runs; ++i) {
    kept.reset();
    shortS.push_back(OpenAndPaint(shortPath));
    longS.push_back(OpenAndPaint(longPath, i + 1 == runs ? &kept : nullptr));
  }
  const double longMed = Median(longS), shortMed = Median(shortS);
  Print("long.open_paint_runs", runs);
  Print("long.open_paint_long_line_s", longMed);
  Print("long.open_paint_short_lines_s", shortMed);
  Print("long.open_paint_long_line_max_s", Quantile(longS, 1.0));
  Print("long.open_paint_short_lines_max_s", Quantile(shortS, 1.0));
  Print("long.open_paint_ratio", longMed / shortMed);

  Window& w = *kept;
  TForm1& f = w.Form();
  if (Editor->LineCount() != 1) PrintText("long.warning", "the long line did not load as one line");
  const std::string_view line = Editor->Line(0);
  Print("long.line_bytes", static_cast<double>(line.size()));
  Print("long.view_width_px", f.PaintBox1->width());

  PaintStats stats;
  stats.Add("start", Repaints(w, 30));
  stats.Add("right_steps_from_start", StepAndRepaint(w, "right_from_start", Qt::Key_Right, 200));

  // The middle, set directly as a click or a jump would leave it.
  Editor->EndSelection();
  PlaceCaret(*Editor, 0, static_cast<long long>(line.size() / 2) + 1);
  stats.Add("middle_set", Repaints(w, 30));
  stats.Add("middle_right_steps", StepAndRepaint(w, "right_from_middle", Qt::Key_Right, 20));
  stats.Add("middle_left_steps", StepAndRepaint(w, "left_from_middle", Qt::Key_Left, 20));

  Print("long.key_to_paint.end_ms", KeyToPaint(w, Qt::Key_End));
  if (Editor->FCaretCol != static_cast<int>(line.size()) + 1) PrintText("long.warning", "End did not reach the end");
  stats.Add("end", Repaints(w, 30));
  stats.Add("end_left_steps", StepAndRepaint(w, "left_from_end", Qt::Key_Left, 20));

  // The whole line selected, caret at its end; then from the middle on.
  KeyToPaint(w, Qt::Key_Home);
  Print("long.key_to_paint.shift_end_ms", KeyToPaint(w, Qt::Key_End, Qt::ShiftModifier));
  stats.Add("all_selected", Repaints(w, 30));
  KeyToPaint(w, Qt::Key_Home);
  PlaceCaret(*Editor, 0, static_cast<long long>(line.size() / 2) + 1);
  KeyToPaint(w, Qt::Key_End, Qt::ShiftModifier);
  stats.Add("half_selected", Repaints(w, 30));

  const double maxMs = Quantile(stats.all, 1.0);
  Print("long.paint_samples", static_cast<double>(stats.all.size()));
  Print("long.paint_median_ms", Median(stats.all));
  Print("long.paint_max_ms", maxMs);
  PrintText("long.open_paint_le_1.5x_short_lines", Verdict(longMed <= 1.5 * shortMed));
  PrintText("long.paint_max_le_16ms", Verdict(maxMs <= 16));
}

// --- Part keys

struct KeyKind {
  const char* name;
  int weight;
  std::function<void(TForm1&, Rng&)> send;
};

void Click(TForm1& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&f, key, mods); }

// One pick of two keys, by a coin.
std::function<void(TForm1&, Rng&)> EitherOf(Qt::Key a, Qt::Key b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  return [=](TForm1& f, Rng& rng) { Click(f, rng.Below(2) ? a : b, mods); };
}

std::function<void(TForm1&, Rng&)> Arrow(Qt::KeyboardModifiers mods) {
  return [=](TForm1& f, Rng& rng) {
    static constexpr Qt::Key kArrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    Click(f, kArrows[rng.Below(4)], mods);
  };
}

const std::vector<KeyKind>& KeyKinds() {
  static const std::vector<KeyKind> kinds = {
      {"letter", 30, [](TForm1& f, Rng& rng) { Click(f, static_cast<Qt::Key>(Qt::Key_A + rng.Below(26))); }},
      // A kana or kanji as a keyboard layout or an input method delivers it:
      // one key event whose text the window types as two bytes.
      {"double_byte", 6,
       [](TForm1& f, Rng& rng) {
         static const char* const kTexts[] = {"あ", "い", "漢", "字", "ア", "ー"};
         QTest::sendKeyEvent(QTest::Click, &f, Qt::Key_unknown, QString::fromUtf8(kTexts[rng.Below(6)]),
                             Qt::NoModifier);
       }},
      {"enter", 4, [](TForm1& f, Rng&) { Click(f, Qt::Key_Return); }},
      {"backspace", 8, [](TForm1& f, Rng&) { Click(f, Qt::Key_Backspace); }},
      {"delete", 5, [](TForm1& f, Rng&) { Click(f, Qt::Key_Delete); }},
      {"arrow", 22, Arrow(Qt::NoModifier)},
      {"shift_arrow", 10, Arrow(Qt::ShiftModifier)},
      {"page_up_down", 6, EitherOf(Qt::Key_PageDown, Qt::Key_PageUp)},
      {"ctrl_home_end", 2, EitherOf(Qt::Key_Home, Qt::Key_End, Qt::ControlModifier)},
      {"undo_redo", 7,
       [](TForm1& f, Rng& rng) { Click(f, rng.Below(3) ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier); }},
  };
  return kinds;
}

struct KeySample {
  double us;         // key event to the end of the paint
  double handlerUs;  // until the key event returned
  bool preempted;    // the thread was switched out against its will
  bool waited;       // it blocked (on another thread's work, e.g. a parallel fill)
  bool painted;
  std::string kind;
  int row;  // the caret's line before the key
};

void ReportKind(const std::string& name, const std::vector<KeySample>& samples) {
  std::vector<double> us, quiet, handler;
  for (const KeySample& s : samples) {
    us.push_back(s.us);
    if (!s.preempted) quiet.push_back(s.us);
    handler.push_back(s.handlerUs);
  }
  Print("keys." + name + ".count", static_cast<double>(us.size()));
  Print("keys." + name + ".p50_us", Quantile(us, 0.5));
  Print("keys." + name + ".p99_us", Quantile(us, 0.99));
  Print("keys." + name + ".max_us", Quantile(us, 1.0));
  Print("keys." + name + ".p99_unpreempted_us", Quantile(quiet, 0.99));
  Print("keys." + name + ".max_unpreempted_us", Quantile(quiet, 1.0));
  Print("keys." + name + ".handler_p99_us", Quantile(handler, 0.99));
}

// Puts the caret at the start of row r outside the key path, and paints.
void JumpTo(Window& w, int r) {
  Editor->EndSelection();
  PlaceCaret(*Editor, r, 1);
  w.Form().PaintBox1->update();
  Settle();
}

void KeysPart(const std::string& corpus, int keys) {
  WarmCache(corpus);
  std::unique_ptr<Window> w;
  Print("keys.open_paint_s", OpenAndPaint(corpus, &w));
  TForm1& f = w->Form();
  Print("keys.lines", Editor->LineCount());

  const auto& kinds = KeyKinds();
  int totalWeight = 0;
  for (const KeyKind& k : kinds) totalWeight += k.weight;
  Rng rng(kKeySeed);
  auto pick = [&]() -> const KeyKind& {
    int r = static_cast<int>(rng.Below(static_cast<std::uint32_t>(totalWeight)));
    for (const KeyKind& k : kinds)
      if ((r -= k.weight) < 0) return k;
    return kinds.back();
  };

  // Every 250 keys the caret jumps (untimed) to the middle, a random line, the
  // first or the last line, so the keys meet every part of the document.
  auto jump = [&](int n) {
    const int count = Editor->LineCount();
    const int which = n / 250 % 4;
    JumpTo(*w, which == 0 ? count / 2
               : which == 1 ? static_cast<int>(rng.Below(static_cast<std::uint32_t>(count)))
               : which == 2 ? 0
                            : count - 1);
  };

  for (int i = 0; i < 50; ++i) pick().send(f, rng), Settle();  // warm-up, untimed
  std::vector<KeySample> samples;
  samples.reserve(static_cast<size_t>(keys));
  for (int n = 0; n < keys; ++n) {
    if (n % 250 == 0) jump(n);
    const KeyKind& kind = pick();
    const int row = Editor->FCaretRow;
    const int paints = w->paints;
    const long pre = Preemptions(), blocks = Waits();
    auto t0 = Clock::now();
    kind.send(f, rng);
    auto t1 = Clock::now();
    Settle();
    auto t2 = Clock::now();
    samples.push_back({Micros(t2 - t0), Micros(t1 - t0), Preemptions() != pre, Waits() != blocks,
                       w->paints != paints, kind.name, row});
  }

  std::map<std::string, std::vector<KeySample>> byKind;
  std::vector<double> all, quiet;
  size_t preempted = 0, waited = 0, unpainted = 0;
  for (const KeySample& s : samples) {
    byKind[s.kind].push_back(s);
    all.push_back(s.us);
    if (s.preempted) ++preempted;
    else quiet.push_back(s.us);
    if (s.waited) ++waited;
    if (!s.painted) ++unpainted;
  }
  for (const auto& [name, v] : byKind) ReportKind(name, v);
  ReportKind("all", samples);

  std::vector<const KeySample*> slowest;
  for (const KeySample& s : samples) slowest.push_back(&s);
  const size_t shown = std::min<size_t>(8, slowest.size());
  std::partial_sort(slowest.begin(), slowest.begin() + static_cast<long>(shown), slowest.end(),
                    [](const KeySample* a, const KeySample* b) { return a->us > b->us; });
  for (size_t i = 0; i < shown; ++i) {
    const KeySample& s = *slowest[i];
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s us=%.0f handler_us=%.0f row=%d%s%s%s", s.kind.c_str(), s.us, s.handlerUs,
                  s.row, s.preempted ? " preempted" : "", s.waited ? " waited" : "", s.painted ? "" : " no-paint");
    PrintText("keys.slowest." + std::to_string(i + 1), buf);
  }
  Print("keys.samples", static_cast<double>(samples.size()));
  Print("keys.preempted_samples", static_cast<double>(preempted));
  Print("keys.waited_samples", static_cast<double>(waited));
  Print("keys.samples_without_paint", static_cast<double>(unpainted));
  const double p99 = Quantile(all, 0.99), max = Quantile(all, 1.0);
  const double quietP99 = Quantile(quiet, 0.99), quietMax = Quantile(quiet, 1.0);
  PrintText("keys.key_to_paint_p99_le_2ms", Verdict(p99 <= 2000));
  PrintText("keys.key_to_paint_max_le_16ms", Verdict(max <= 16000));
  PrintText("keys.key_to_paint_p99_unpreempted_le_2ms", Verdict(quietP99 <= 2000));
  PrintText("keys.key_to_paint_max_unpreempted_le_16ms", Verdict(quietMax <= 16000));
}

// --- Part shapes

// A file of one long line of `unit` repeated to `bytes`, then a short line,
// made in dir once.
std::string ShapeFile(const std::string& dir, const std::string& name, std::string_view unit, size_t bytes) {
  const std::string path = dir + "/window-shape-" + name + ".txt";
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  std::string line;
  line.reserve(bytes + 8);
  while (line.size() + unit.size() <= bytes) line.append(unit);
  line += "\r\nx\r\n";
  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f || std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "window_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// The long mixed line with a short line after it, made in dir once.
std::string MixedShapeFile(const std::string& dir, const std::string& longPath) {
  const std::string path = dir + "/window-shape-mixed.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  std::string bytes;
  if (std::FILE* in = std::fopen(longPath.c_str(), "rb")) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    std::fclose(in);
  }
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  bytes += "\r\nx\r\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "window_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

void Wheel(TForm1& f, int delta) {
  QWheelEvent e(QPointF(50, 50), f.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&f, &e);
}

// Opening the corpus in the window and painting it, against the engine's load
// of the same file in the same process; alternating, medians of three, after
// one open that is not counted (on a virtual machine the first touch of memory
// the process never had costs several times the load).
void OpenPart(const std::string& corpus) {
  WarmCache(corpus);
  OpenAndPaint(corpus);
  std::vector<double> engine, window;
  for (int i = 0; i < 3; ++i) {
    {
      std::unique_ptr<Window> w = std::make_unique<Window>();
      auto t0 = Clock::now();
      Editor->LoadFromFile(corpus);
      engine.push_back(Seconds(Clock::now() - t0));
    }
    window.push_back(OpenAndPaint(corpus));
  }
  const double ratio = Median(window) / Median(engine);
  for (size_t i = 0; i < engine.size(); ++i)
    std::fprintf(stderr, "open run %zu: engine %.3f s, window %.3f s\n", i, engine[i], window[i]);
  Print("open.engine_load_s", Median(engine));
  Print("open.window_open_paint_s", Median(window));
  Print("open.window_vs_engine", ratio);
  PrintText("open.window_open_paint_le_1.15x_engine_load", Verdict(ratio <= 1.15));
}

// The time from Start to the first progress bar in the window's status bar,
// seen by a timer that runs while the window runs its events; -1 for none.
class FirstProgress {
 public:
  explicit FirstProgress(TForm1& f) {
    QObject::connect(&watch_, &QTimer::timeout, [this, &f] {
      if (seen_ < 0 && f.StatusBar1->findChild<QProgressBar*>()) seen_ = Elapsed();
    });
  }
  void Start() {
    since_.start();
    watch_.start(5);
  }
  double Elapsed() const { return static_cast<double>(since_.nsecsElapsed()) / 1e9; }
  double Seen() {
    watch_.stop();
    return seen_;
  }

 private:
  QElapsedTimer since_;
  QTimer watch_;
  double seen_ = -1;
};

// One line of 256 MiB, whose copy is written out as bytes: the time from the
// key to the first progress in the status bar, and to the end of the paint.
void CopyLine(const std::string& path) {
  Window w;
  TForm1& f = w.Form();
  f.WMDropFiles(path);
  Settle();
  KeyToPaint(w, Qt::Key_Home, Qt::ControlModifier);
  KeyToPaint(w, Qt::Key_End, Qt::ShiftModifier);
  const size_t size = Editor->Line(0).size();
  FirstProgress progress(f);
  progress.Start();
  const double copy = KeyToPaint(w, Qt::Key_C, Qt::ControlModifier) / 1000;
  const double firstProgress = progress.Seen();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const bool copied =
      size > (size_t{200} << 20) && data && static_cast<size_t>(data->data(dbcs::QtClipboard::BytesMimeType()).size()) == size;
  if (!copied) PrintText("copy_line_error", "the line was not loaded or not copied whole");
  Print("copy_line.copy_s", copy);
  Print("copy_line.first_progress_s", firstProgress);
  PrintText("copy_line.first_progress_le_0.5s",
            Verdict(copied && (copy <= 0.5 || (firstProgress >= 0 && firstProgress <= 0.5))));
}

// The corpus opened through the drop handler, with the time to its first
// progress in the status bar; then all of it selected by keys, copied to the
// system clipboard, deleted and put back by undo, each from key to finished
// paint. Then a long line's copy, made in dir once.
void WholePart(const std::string& corpus, const std::string& dir) {
  WarmCache(corpus);
  dbcs::QtClipboard clipboard;
  dbcs::SetClipboard(&clipboard);
  {
    Window w;
    TForm1& f = w.Form();
    FirstProgress progress(f);
    progress.Start();
    f.WMDropFiles(corpus);
    const double open = progress.Elapsed();
    const double firstProgress = progress.Seen();
    Settle();
    const int lines = Editor->LineCount();
    Print("whole.open_s", open);
    Print("whole.open_first_progress_s", firstProgress);
    KeyToPaint(w, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    const double copy = KeyToPaint(w, Qt::Key_C, Qt::ControlModifier) / 1000;
    KeyToPaint(w, Qt::Key_Home, Qt::ControlModifier);
    KeyToPaint(w, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    const double remove = KeyToPaint(w, Qt::Key_Delete) / 1000;
    const bool emptied = Editor->LineCount() == 1 && Editor->Line(0).empty();
    const double undo = KeyToPaint(w, Qt::Key_Z, Qt::ControlModifier) / 1000;
    const bool ran = emptied && Editor->LineCount() == lines;
    if (!ran) PrintText("whole_error", "the document was not emptied or not restored");
    Print("whole.copy_s", copy);
    Print("whole.delete_s", remove);
    Print("whole.undo_s", undo);
    PrintText("whole.open_first_progress_le_0.5s", Verdict(open <= 0.5 || (firstProgress >= 0 && firstProgress <= 0.5)));
    PrintText("whole.copy_le_1s", Verdict(ran && copy <= 1));
    PrintText("whole.delete_le_1s", Verdict(ran && remove <= 1));
    PrintText("whole.undo_le_1s", Verdict(ran && undo <= 1));
  }
  CopyLine(ShapeFile(dir, "copy-line-256m", "abc\x82\xA0\t", size_t{256} << 20));
  dbcs::SetClipboard(nullptr);
}

// Every caret command and a few edits (typing, Enter and the join back, undo
// and redo) on a long line of each shape, timed from the event to the end of
// its paint, and repaints after each.
void ShapesPart(const std::string& dir, const std::string& longPath) {
  struct Shape {
    const char* name;
    int page;
    std::string path;
  };
  constexpr size_t k16M = size_t{16} << 20;
  const std::vector<Shape> shapes = {
      {"soft_hyphens_1252", 1252, ShapeFile(dir, "soft-hyphens-1252", "\xAD", k16M)},
      {"soft_hyphens_1250", 1250, ShapeFile(dir, "soft-hyphens-1250", "\xAD", k16M)},
      {"lrm_1255", 1255, ShapeFile(dir, "lrm-1255", "\xFD", k16M)},
      {"marks_1256", 1256, ShapeFile(dir, "marks-1256", "\xFE", k16M)},
      {"marks_1258", 1258, ShapeFile(dir, "marks-1258", "\xDE", k16M)},
      {"pairs_949", 949, ShapeFile(dir, "pairs-949", "\xA1\xA9", k16M)},
      {"pairs_950", 950, ShapeFile(dir, "pairs-950", "\xC6\xC1", k16M)},
      {"tabs_932", 932, ShapeFile(dir, "tabs-932", "\t", k16M)},
      {"lone_leads_932", 932, ShapeFile(dir, "lone-leads-932", "\x82", k16M)},
      {"million_leads_932", 932, ShapeFile(dir, "million-leads-932", "\x82", size_t{1} << 20)},
      {"mixed_100m_932", 932, MixedShapeFile(dir, longPath)},
  };
  double worstKey = 0, worstPaint = 0;
  for (const Shape& shape : shapes) {
    dbcs::SetCodePage(shape.page);
    WarmCache(shape.path);
    std::unique_ptr<Window> kept;
    const std::string prefix = std::string("shapes.") + shape.name;
    Print(prefix + ".open_paint_s", OpenAndPaint(shape.path, &kept));
    Window& w = *kept;
    TForm1& f = w.Form();
    std::vector<double> keyMs, paintMs;
    std::string slowest;
    auto note = [&](double ms, const std::string& what) {
      if (keyMs.empty() || ms > Quantile(keyMs, 1.0)) slowest = what + " (step " + std::to_string(keyMs.size()) + ")";
      keyMs.push_back(ms);
      paintMs.push_back(w.Repaint());
    };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
      note(KeyToPaint(w, k, mods), QKeySequence(static_cast<int>(k) | static_cast<int>(mods)).toString().toStdString());
    };
    auto timed = [&](const std::function<void()>& send) {
      auto t0 = Clock::now();
      send();
      Settle();
      note(Millis(Clock::now() - t0), "wheel or click");
    };
    for (int i = 0; i < 5; ++i) paintMs.push_back(w.Repaint());
    key(Qt::Key_End);
    key(Qt::Key_Home);
    key(Qt::Key_End, Qt::ShiftModifier);
    key(Qt::Key_Home);
    for (int i = 0; i < 20; ++i) key(Qt::Key_Right);
    key(Qt::Key_A);
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);  // splits the long line near its start, then joins it again
    key(Qt::Key_Backspace);
    key(Qt::Key_End);
    for (int i = 0; i < 5; ++i) key(Qt::Key_Left);
    key(Qt::Key_A);
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);  // and near its end
    key(Qt::Key_Backspace);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Up);  // back onto the long line at a far column
    key(Qt::Key_PageDown);
    key(Qt::Key_PageUp);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_End);
    timed([&] { Wheel(f, -120); });
    timed([&] { Wheel(f, 120); });
    timed([&] { QTest::mouseClick(f.PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10)); });
    timed([&] { QTest::mouseClick(f.PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30)); });
    const double keyMax = Quantile(keyMs, 1.0), paintMax = Quantile(paintMs, 1.0);
    Print(prefix + ".key_to_paint_median_ms", Median(keyMs));
    Print(prefix + ".key_to_paint_max_ms", keyMax);
    Print(prefix + ".paint_max_ms", paintMax);
    PrintText(prefix + ".slowest_key", slowest);
    worstKey = std::max(worstKey, keyMax);
    worstPaint = std::max(worstPaint, paintMax);
  }
  dbcs::SetCodePage(932);
  Print("shapes.key_to_paint_max_ms", worstKey);
  Print("shapes.paint_max_ms", worstPaint);
  PrintText("shapes.key_to_paint_max_le_16ms", Verdict(worstKey <= 16));
  PrintText("shapes.paint_max_le_16ms", Verdict(worstPaint <= 16));
}

// The open dialog on a folder of 100,000 files: shown with every name listed,
// and a typed letter completed against all of them, as the user waits.
void DialogPart() {
  constexpr int kFiles = 100000;
  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "window_bench: no temporary folder\n");
    return;
  }
  const std::string folder = dir.path().toStdString() + "/big";
  if (mkdir(folder.c_str(), 0700) != 0) return;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%06d.txt", i);
    const int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  Window w;
  w.Form().OpenDialog1->FileName = folder + "/file099999.txt";
  double shownMs = -1, typedMs = -1;
  int rows = 0, completions = 0;
  bool answered = false;
  Clock::time_point t0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != "openDialog" || answered) return;
    answered = true;
    shownMs = Millis(Clock::now() - t0);
    auto* list = d->findChild<QTreeView*>("fileList");
    auto* field = d->findChild<QLineEdit*>("fileNameEdit");
    if (list) rows = list->model()->rowCount();
    if (field) {
      field->clear();
      const auto t1 = Clock::now();
      QTest::keyClick(field, Qt::Key_F);
      typedMs = Millis(Clock::now() - t1);
      if (auto* popup = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget())) {
        completions = popup->model()->rowCount();
        QTest::keyClick(popup, Qt::Key_Escape);
      }
    }
    d->reject();
  });
  poll.start(1);
  t0 = Clock::now();
  w.Form().Open1->trigger();
  poll.stop();
  if (!answered || rows != kFiles + 1 || completions != kFiles)
    std::fprintf(stderr, "window_bench: the dialog listed %d rows and completed %d names\n", rows, completions);
  Print("dialog.list_100k_shown_ms", shownMs);
  Print("dialog.complete_100k_ms", typedMs);
  PrintText("dialog.list_100k_shown_le_1500ms", Verdict(answered && shownMs <= 1500));
  PrintText("dialog.complete_100k_le_500ms", Verdict(answered && typedMs <= 500));
}

int Usage() {
  std::fprintf(stderr,
               "usage: window_bench [--part long|keys|shapes|open|dialog|whole]... [--keys N] [--runs N] LONG SHORT CORPUS\n"
               "  LONG: one long line; SHORT: its bytes as short lines; CORPUS: the big document.\n"
               "  Without --part every part runs; --keys sets the timed keystrokes (5000),\n"
               "  --runs the opens of each file (5).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dbcs::SetCodePage(932);
  dbcs::PinWindowFontFamily();
  EventCounter events;
  g_events = &events;
  app.installEventFilter(&events);

  std::vector<std::string> parts, files;
  int keys = 5000, runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--part" && i + 1 < argc)
      parts.emplace_back(argv[++i]);
    else if (a == "--keys" && i + 1 < argc)
      keys = std::max(1, std::atoi(argv[++i]));
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (!a.starts_with("--"))
      files.emplace_back(a);
    else
      return Usage();
  }
  if (files.size() != 3) return Usage();
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  double load1 = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load1) != 1) load1 = -1;
    std::fclose(f);
  }
  Print("machine_load_1min", load1);
  if (wanted("long")) LongPart(files[0], files[1], runs);
  if (wanted("keys")) KeysPart(files[2], keys);
  const size_t slash = files[0].rfind('/');
  const std::string longDir = slash == std::string::npos ? "." : files[0].substr(0, slash);
  if (wanted("shapes")) ShapesPart(longDir, files[0]);
  if (wanted("shapes") || wanted("open")) OpenPart(files[2]);
  if (wanted("dialog")) DialogPart();
  if (wanted("whole")) WholePart(files[2], longDir);
  return 0;
}
