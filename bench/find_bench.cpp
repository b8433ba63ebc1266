// Find across a whole document: the search the window runs, in the steps the
// window runs it in, against memmem over the same bytes in one buffer,
// measured in the same run (median of three each). Queries: one that does not
// occur, and one that occurs only near the end, case kept and ignored; then
// searching backwards to the start. Also the longest single step, on the
// corpus and on a 256 MiB line of lead bytes, which bounds how long a search
// can keep the window from painting or taking Escape.
//
//   find_bench CORPUS [--runs N]
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TextSearch.h"
#include "bench_util.h"
#include "platform/CodePage.h"
#include "platform/StringList.h"

using namespace dbcsbench;
using dbcs::TFoundText;
using dbcs::TStringList;
using dbcs::TTextSearch;

namespace {

// Bytes the window's search runner reads between looks at the clock.
constexpr size_t kStepBytes = size_t{4} << 20;

struct Timed {
  double seconds = 0;
  double maxStepMs = 0;  // of the steps no other process interrupted
  long preemptedSteps = 0;
  std::optional<TFoundText> found;
  bool wrapped = false;
};

Timed Search(const TStringList& lines, std::string_view query, bool ignoreCase, dbcs::TTextPos from,
             TTextSearch::TDirection dir) {
  Timed t;
  const auto start = Clock::now();
  TTextSearch search(lines, query, ignoreCase, from, dir);
  for (;;) {
    const long preempted = Preemptions();
    const auto stepStart = Clock::now();
    const bool done = search.Step(kStepBytes);
    const double ms = Micros(Clock::now() - stepStart) / 1000;
    if (Preemptions() != preempted) ++t.preemptedSteps;
    else t.maxStepMs = std::max(t.maxStepMs, ms);
    if (done) break;
  }
  t.seconds = Seconds(Clock::now() - start);
  t.found = search.Found();
  t.wrapped = search.Wrapped();
  return t;
}

// The offset of the first occurrence, or -1, and the time memmem took.
double MemmemSeconds(const char* text, size_t size, std::string_view query, long long& at) {
  const auto start = Clock::now();
  const void* hit = memmem(text, size, query.data(), query.size());
  const double s = Seconds(Clock::now() - start);
  at = hit ? static_cast<const char*>(hit) - text : -1;
  return s;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  const off_t size = lseek(fd, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::max<off_t>(size, 0)));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(done);
  return bytes;
}

// 24 bytes of a line starting after byte `at` that occur nowhere else, or
// nothing.
std::string QueryOnlyAfter(const std::string& text, size_t at) {
  for (int tries = 0; tries < 50 && at < text.size(); ++tries) {
    const size_t lineEnd = text.find("\r\n", at);
    if (lineEnd == std::string::npos) break;
    const size_t lineStart = lineEnd + 2;
    const size_t next = text.find("\r\n", lineStart);
    if (next != std::string::npos && next - lineStart >= 60) {
      const size_t from = lineStart + 20;  // past the time stamp's start
      std::string q = text.substr(from, 24);
      if (q.find_first_of("\r\n") == std::string::npos && text.find(q) == from && text.rfind(q) == from)
        return q;
    }
    at = lineStart;
  }
  return {};
}

// Bytes as printable text: other bytes as \xHH.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: find_bench CORPUS [--runs N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (path.empty() && !a.starts_with("--")) path = a;
    else return Usage();
  }
  if (path.empty()) return Usage();
  dbcs::SetCodePage(932);

  const std::string text = ReadAll(path);
  if (text.empty()) {
    std::fprintf(stderr, "find_bench: cannot read %s\n", path.c_str());
    return 1;
  }
  TStringList lines;
  lines.LoadFromFile(path);
  Print("file_bytes", static_cast<double>(text.size()));
  Print("lines", lines.Count());

  const std::string absent = "no such text anywhere 42";
  const std::string nearEnd = QueryOnlyAfter(text, text.size() - std::min<size_t>(text.size(), 40'000));
  const std::string nearStart = QueryOnlyAfter(text, 0);
  if (nearEnd.empty() || nearStart.empty()) {
    std::fprintf(stderr, "find_bench: found no line that occurs once near the end and the start\n");
    return 1;
  }
  PrintText("query_near_end", Printable(nearEnd));
  PrintText("query_near_start", Printable(nearStart));

  struct Figure {
    const char* name;
    std::string query;
    bool ignoreCase;
    bool goal;  // held to the goals
  };
  const Figure figures[] = {
      {"absent", absent, false, true},
      {"near_end", nearEnd, false, true},
      {"absent_ignore_case", absent, true, false},
      {"near_end_ignore_case", nearEnd, true, false},
  };
  bool allFound = true;
  double maxStepMs = 0;
  long preemptedSteps = 0;
  for (const Figure& f : figures) {
    std::vector<double> ours, theirs;
    long long at = -1;
    for (int r = 0; r < runs; ++r) {
      theirs.push_back(MemmemSeconds(text.data(), text.size(), f.query, at));
      const Timed t = Search(lines, f.query, f.ignoreCase, {0, 1}, TTextSearch::sdForward);
      ours.push_back(t.seconds);
      maxStepMs = std::max(maxStepMs, t.maxStepMs);
      preemptedSteps += t.preemptedSteps;
      allFound = allFound && t.found.has_value() == (at >= 0);
    }
    const double s = Median(ours), m = Median(theirs);
    const std::string tag = std::string("find.") + f.name;
    Print(tag + "_s", s);
    Print(tag + "_memmem_s", m);
    Print(tag + "_vs_memmem", s / m);
    if (f.goal) {
      PrintText(tag + "_le_0.5s", Verdict(s <= 0.5));
      PrintText(tag + "_le_2x_memmem", Verdict(s <= 2 * m));
    }
  }
  // Backwards from the end to a match near the start: every run read once.
  {
    const Timed t = Search(lines, nearStart, false, {lines.Count() - 1, 1}, TTextSearch::sdBackward);
    Print("find.backward_to_start_s", t.seconds);
    maxStepMs = std::max(maxStepMs, t.maxStepMs);
    preemptedSteps += t.preemptedSteps;
    allFound = allFound && t.found && !t.wrapped &&
               lines.Get(t.found->From.Row).substr(static_cast<size_t>(t.found->From.Col - 1), 24) == nearStart;
  }
  PrintText("find.results_agree_with_memmem", Verdict(allFound));
  Print("find.max_step_ms_unpreempted", maxStepMs);
  Print("find.preempted_steps", static_cast<double>(preemptedSteps));

  // A 256 MiB line of lead bytes with the query after it: a '\' that is a
  // trail byte, then one that is not.
  {
    std::string line(size_t{256} << 20, '\x81');
    line += "\x81\\\\";
    TStringList one;
    one.SetText(line);
    const Timed t = Search(one, "\\", false, {0, 1}, TTextSearch::sdForward);
    const bool right = t.found && t.found->From.Col == static_cast<int>(line.size());
    Print("find.lead_run_s", t.seconds);
    Print("find.lead_run_max_step_ms_unpreempted", t.maxStepMs);
    PrintText("find.lead_run_result", Verdict(right));
    maxStepMs = std::max(maxStepMs, t.maxStepMs);
  }
  // The window runs steps for 8 ms, then lets events in: a step is what can
  // add to that before Escape is seen.
  PrintText("find.step_le_16ms_unpreempted", Verdict(maxStepMs <= 16));
  return 0;
}
