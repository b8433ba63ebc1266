// Small helpers shared by the benchmarks: timing units, order statistics,
// "name: value" output, preemption counts, resident memory and a page-cache
// warm-up.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace dbcsbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
inline double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Value at fraction q of the sorted samples (nearest rank).
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(q * static_cast<double>(v.size()) + 0.999999);
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

inline void Print(const std::string& name, double value) {
  std::printf("%s: %.6g\n", name.c_str(), value);
  std::fflush(stdout);
}

inline void PrintText(const std::string& name, const std::string& value) {
  std::printf("%s: %s\n", name.c_str(), value.c_str());
  std::fflush(stdout);
}

inline const char* Verdict(bool ok) { return ok ? "PASS" : "FAIL"; }

// Involuntary context switches of this thread: a sample taken while one
// happened measured the machine's other load as well as the program.
inline long Preemptions() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_nivcsw;
}

// Voluntary context switches of this thread: it blocked, for instance waiting
// for worker threads to finish their part of a job.
inline long Waits() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_nvcsw;
}

// A size field of /proc/self/status ("VmHWM:" the peak resident memory,
// "VmRSS:" the current one), in KiB; -1 when it cannot be read.
inline long StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::strtol(line + n, nullptr, 10);
  std::fclose(f);
  return kb;
}

// Starts the peak resident memory (VmHWM) afresh from what the process holds
// now: a forked child otherwise starts with its parent's peak.
inline void ResetPeakRss() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Reads the whole file once so every contender starts from a warm page cache.
// Returns the bytes read.
inline std::uint64_t WarmCache(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::vector<char> buf(size_t{1} << 20);
  std::uint64_t total = 0;
  for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::uint64_t>(n);
  close(fd);
  return total;
}

}  // namespace dbcsbench
