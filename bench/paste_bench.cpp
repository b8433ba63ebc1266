// Benchmark of a large paste from another program into the real main window
// on an X display (run it under xvfb-run):
//
//   paste_bench [--size BYTES]
//
// A UTF-8 text of BYTES (1 GiB by default) of Japanese and ASCII lines is
// offered on the clipboard by xclip, a program of its own, and pasted with
// Ctrl+V: the time from the key to the document holding the text, this
// program's peak memory against the text's size, and whether the window
// painted and showed the paste's progress meanwhile. Then Shift+arrow keys
// extend and shrink a selection of the whole document and one of a
// character, each timed from the event to the end of its paint (goal: a
// frame), and the question a key that changes the selection asks the X
// server is timed alone: the primary selection offered to other programs
// reads no text until one asks. The
// paste is set against xclip's own read of the same text from the same owner,
// and so is the read and conversion alone (a second read, after the paste).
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
#include <cstddef>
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
double StatusMiB(const char* field) { return static_cast<double>(StatusKb(field)) / 1024; }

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
    Print("rss_before_mib", before);
    Print("peak_rss_mib", peak);
    // The code-page text and the document: two copies at most, not the four
    // a whole read and conversion would hold at once.
    const double extraPerText = (peak - before) / textMiB;
    Print("peak_extra_per_text_byte", extraPerText);
    PrintText("peak_extra_per_text_byte_le_2.5", Verdict(extraPerText <= 2.5));
    // The read and conversion alone, without the insertion into the document.
    const auto readStartedAgain = Clock::now();
    const std::size_t converted = clipboard.AsText().size();
    const double readMs = Micros(Clock::now() - readStartedAgain) / 1000;
    Print("read_and_convert_ms", readMs);
    Print("read_and_convert_mib", static_cast<double>(converted) / (1 << 20));
    Print("read_and_convert_vs_xclip_read", readMs / xclipReadMs);
    PrintText("read_and_convert_vs_xclip_read_le_2", Verdict(readMs <= 2 * xclipReadMs));
    const bool pasted = dbcs::Editor->LineCount() > 1;
    PrintText("pasted", Verdict(pasted));
    Print("paints_during_paste", paints);
    // Progress shows once a paste has run 300 ms.
    if (pasteMs > 1000) PrintText("paste_progress_shown", Verdict(progressShown));

    // Shift+arrow keys that extend and shrink a selection of the whole
    // document, against the same keys on a selection of a character or two:
    // the primary selection is offered on every change, and reads nothing
    // while no program asks, so the size of the selection costs nothing.
    const auto keyTimes = [&form] {
      std::vector<double> keys;
      for (int i = 0; i < 200; ++i) {
        const auto t = Clock::now();
        QTest::keyClick(&form, i % 2 ? Qt::Key_Right : Qt::Key_Left, Qt::ShiftModifier);
        form.PaintBox1->repaint();
        keys.push_back(Micros(Clock::now() - t));
      }
      return keys;
    };
    QTest::keyClick(&form, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_Left);
    QTest::keyClick(&form, Qt::Key_Left);
    QTest::keyClick(&form, Qt::Key_Left, Qt::ShiftModifier);
    const std::vector<double> small = keyTimes();
    QTest::keyClick(&form, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&form, Qt::Key_Right, Qt::ShiftModifier);
    const std::vector<double> whole = keyTimes();
    Print("whole_selection_key_us_median", Median(whole));
    Print("whole_selection_key_us_p99", Quantile(whole, 0.99));
    Print("small_selection_key_us_median", Median(small));
    // The highlight of every visible line is painted for the whole selection.
    Print("whole_vs_small_selection_key", Median(whole) / std::max(Median(small), 1.0));
    PrintText("whole_selection_key_us_median_le_16000", Verdict(Median(whole) <= 16000));
    // What offering the selection adds to a key that changes it: one question
    // to the X server whether the offer still stands.
    std::vector<double> checks;
    for (int i = 0; i < 200; ++i) {
      const auto t = Clock::now();
      QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
      checks.push_back(Micros(Clock::now() - t));
    }
    Print("primary_offer_check_us_median", Median(checks));
    Print("primary_offer_check_us_p99", Quantile(checks, 0.99));
    result = pasted ? 0 : 1;
  }
  owner.kill();
  owner.waitForFinished();
  dbcs::SetClipboard(nullptr);
  return result;
}
