// Throughput of code-page conversion and of the clipboard with large texts, from
// 1 MB to 100 MB, to show both stay linear. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "platform/CodePage.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/QtClipboard.h"

namespace {

// 16 bytes of mixed text in CP932; "é" has no CP932 form.
const QString kLine = QString::fromUtf8("abcdefghあいう\r\n");
const QString kUnmappableLine = QString::fromUtf8("abcdéあいう\r\n");

// Builds only whole copies of the 16-byte CP932 line that fit in size, so 1 MB (1048576 bytes)
// gives exactly 65536 lines; the reserve keeps appending from reallocating.
std::string Bytes(std::int64_t size) {
  const std::string line = dbcs::FromUnicode(kLine);
  std::string out;
  out.reserve(static_cast<size_t>(size));
  while (out.size() + line.size() <= static_cast<size_t>(size)) out += line;
  return out;
}

void BM_ToUnicode(benchmark::State& state) {
  const std::string bytes = Bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(dbcs::ToUnicode(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  // Each benchmark passes its nominal size as N so that Complexity(oN) can fit a linear curve
  // across the sizes.
  state.SetComplexityN(state.range(0));
}

void FromUnicodeOf(benchmark::State& state, const QString& line) {
  // Repeats the line size/16 times, so 1 MB gives 65536 copies; the bytes processed are counted as
  // the nominal size whichever line is used.
  const QString text = line.repeated(static_cast<qsizetype>(state.range(0) / 16));
  for (auto _ : state) benchmark::DoNotOptimize(dbcs::FromUnicode(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
void BM_FromUnicode(benchmark::State& state) { FromUnicodeOf(state, kLine); }
void BM_FromUnicodeUnmappable(benchmark::State& state) { FromUnicodeOf(state, kUnmappableLine); }

// Another program's plain text read as code-page bytes.
void BM_ClipboardAsText(benchmark::State& state) {
  // Offers plain Unicode text only, so AsText must encode it into code-page bytes rather than read
  // bytes this program stored.
  QGuiApplication::clipboard()->setText(kLine.repeated(static_cast<qsizetype>(state.range(0) / 16)));
  dbcs::QtClipboard clipboard;
  for (auto _ : state) benchmark::DoNotOptimize(clipboard.AsText());
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_ClipboardSetAsText(benchmark::State& state) {
  const std::string bytes = Bytes(state.range(0));
  dbcs::QtClipboard clipboard;
  // Each iteration replaces the previous copy, so only one copy is held at a time.
  for (auto _ : state) clipboard.SetAsText(bytes);
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

constexpr std::int64_t MB = 1 << 20;
#define SIZES RangeMultiplier(10)->Range(MB, 100 * MB)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_ToUnicode)->SIZES;
BENCHMARK(BM_FromUnicode)->SIZES;
BENCHMARK(BM_FromUnicodeUnmappable)->SIZES;
BENCHMARK(BM_ClipboardAsText)->SIZES;
BENCHMARK(BM_ClipboardSetAsText)->SIZES;

}  // namespace

int main(int argc, char** argv) {
  // The platform must be chosen before the application object is constructed; the clipboard needs
  // that object to exist.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Sets CP932 for all conversions, which matches the bytes that Bytes produces.
  dbcs::SetCodePage(932);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
