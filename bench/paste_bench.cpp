// Benchmark of a large paste from another program into the real main window
// on an X display (run it under xvfb-run):
//
//   paste_bench [--size BYTES]
//
// A UTF-8 text of BYTES (1 GiB by default) of Japanese and ASCII lines is
// offered on the clipboard by xclip, a program of its own, and pasted with
// Ctrl+V: the time from the key to the document holding the text, this
// program's peak memory against the text's size, and whether the window
// painted and showed the paste's progress meanwhile. Then the whole document is
// selected and the selection extended and shrunk by Shift+arrow keys, each
// timed from the event to the end of its paint: the primary selection offered
// to other programs must cost nothing until one asks. The paste is set
// against xclip's own read of the same text from the same owner.
//
// Prints "name: value" lines and one "<figure>_le_<bound>: PASS|FAIL" line per goal.
// Code page 932.
#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Unit1.h"
#include "bench_util.h"
#include "platform/CodePage.h"
#include "platform/qt/QtClipboard.h"

namespace {

using namespace dbcsbench;

// A field of /proc/self/status, in MiB.
double StatusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::string(field).size(), nullptr) / 1024;
  return 0;
}

// A UTF-8 text of about `size` bytes in lines of Japanese and ASCII.
void WriteText(const std::string& path, unsigned long long size) {
  std::ofstream out(path, std::ios::binary);
  const std::string line = "日本語のテキストと ASCII text, line of a paste\n";
  std::string block;
  while (block.size() < (1u << 20)) block += line;
  for (unsigned long long written = 0; written < size; written += block.size()) out << block;
}

bool ClipboardHeld() {
  QProcess probe;
  probe.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                        QStringLiteral("clipboard"), QStringLiteral("-t"),
                                        QStringLiteral("TARGETS")});
  return probe.waitForFinished(10000) && probe.exitCode() == 0 && !probe.readAllStandardOutput().isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long size = 1ull << 30;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--size") size = std::strtoull(argv[i + 1], nullptr, 10);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  dbcs::SetCodePage(932);
  dbcs::QtClipboard clipboard;
  dbcs::SetClipboard(&clipboard);

  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("paste.txt")).toStdString();
  WriteText(path, size);
  QProcess owner;
  owner.setStandardInputFile(QString::fromStdString(path));
  owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                        QStringLiteral("-i"), QStringLiteral("-quiet")});
  for (int i = 0; i < 600 && !ClipboardHeld(); ++i) QTest::qWait(100);
  if (!ClipboardHeld()) {
    std::fprintf(stderr, "xclip did not take the clipboard\n");
    return 2;
  }

  int result = 0;
  {
    TForm1 form;
    form.show();
    QTest::qWait(100);
    // What another reader takes to receive the same text from the same owner.
    QProcess reader;
    reader.setStandardOutputFile(QProcess::nullDevice());
    const auto readStart = Clock::now();
    reader.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                           QStringLiteral("clipboard")});
    reader.waitForFinished(-1);
    const double xclipReadMs = Micros(Clock::now() - readStart) / 1000;

    const double before = StatusMiB("VmRSS:");
    // Whether the status bar showed the paste's progress, and how often the
    // view was painted meanwhile.
    bool progressShown = false;
    int paints = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* bar = form.StatusBar1->findChild<QProgressBar*>(); bar && bar->isVisible()) progressShown = true;
      form.PaintBox1->repaint();
      ++paints;
    });
    watch.start(50);
    const auto start = Clock::now();
    QTest::keyClick(&form, Qt::Key_V, Qt::ControlModifier);
    const double pasteMs = Micros(Clock::now() - start) / 1000;
    watch.stop();
    const double peak = StatusMiB("VmHWM:");
    const double textMiB = static_cast<double>(size) / (1 << 20);
    Print("paste_text_mib", textMiB);
    Print("paste_lines", dbcs::Editor->LineCount());
    Print("paste_ms", pasteMs);
    Print("xclip_read_ms", xclipReadMs);
    // The transfer, the conversion and the insertion into the document
    // against the transfer alone into a reader that keeps nothing.
    Print("paste_vs_xclip_read", pasteMs / xclipReadMs);
    PrintText("paste_vs_xclip_read_le_2", Verdict(pasteMs <= 2 * xclipReadMs));
    Print("rss_before_mib", before);
    Print("peak_rss_mib", peak);
    // The code-page text and the document: two copies at most, not the four
    // a whole read and conversion would hold at once.
    const double extraPerText = (peak - before) / textMiB;
    Print("peak_extra_per_text_byte", extraPerText);
    PrintText("peak_extra_per_text_byte_le_2.5", Verdict(extraPerText <= 2.5));
    const bool pasted = dbcs::Editor->LineCount() > 1;
    PrintText("pasted", Verdict(pasted));
    Print("paints_during_paste", paints);
    // Progress shows once a paste has run 300 ms.
    if (pasteMs > 1000) PrintText("paste_progress_shown", Verdict(progressShown));

    // The whole document selected, then the selection extended and shrunk,
    // against the same keys without Shift (no selection) at the same place.
    const auto keyTimes = [&form](Qt::KeyboardModifiers mods) {
      std::vector<double> keys;
      for (int i = 0; i < 200; ++i) {
        const auto t = Clock::now();
        QTest::keyClick(&form, i % 2 ? Qt::Key_Left : Qt::Key_Right, mods);
        form.PaintBox1->repaint();
        keys.push_back(Micros(Clock::now() - t));
      }
      return keys;
    };
    QTest::keyClick(&form, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(50);
    const std::vector<double> selecting = keyTimes(Qt::ShiftModifier);
    QTest::keyClick(&form, Qt::Key_Home, Qt::ControlModifier);
    const std::vector<double> plain = keyTimes(Qt::NoModifier);
    Print("select_key_us_median", Median(selecting));
    Print("select_key_us_p99", Quantile(selecting, 0.99));
    Print("plain_key_us_median", Median(plain));
    // A selection key costs what a caret key costs: the primary selection
    // reads nothing while no program asks.
    const double ratio = Median(selecting) / std::max(Median(plain), 1.0);
    Print("select_vs_plain_key", ratio);
    PrintText("select_vs_plain_key_le_1.5", Verdict(ratio <= 1.5));
    result = pasted ? 0 : 1;
  }
  owner.kill();
  owner.waitForFinished();
  dbcs::SetClipboard(nullptr);
  return result;
}
