/*
 * Works out how much memory the process may still take: the least of the system's MemAvailable,
 * the control group's limit less its current use, and the address-space limit less the process's
 * present size. TMemoryBudget takes that figure once when a load starts. After each
 * MemoryRecheckBytes of growth it reads the figure again, and it only ever lowers its limit.
 */
#include "platform/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/Exceptions.h"
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

// When nonzero, AvailableMemory returns this instead of reading the system.
size_t g_testLimit = 0;

size_t ReadNumberFile(const char* path) {
  std::ifstream f(path);
  std::string s;
  // A file that cannot be read, or that says "max", means no limit.
  if (!(f >> s) || s == "max") return SIZE_MAX;
  return static_cast<size_t>(std::strtoull(s.c_str(), nullptr, 10));
}

std::string Gib(size_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

[[noreturn]] void ThrowOutOfMemory(size_t bytes, size_t avail, const std::string& what) {
  throw EOutOfMemory(what + " には " + Gib(bytes) + " が必要ですが、使えるのは " + Gib(avail) + " です");
}

}  // namespace

size_t AvailableMemory() {
  if (g_testLimit) return g_testLimit;
  size_t avail = SIZE_MAX;
  {
    std::ifstream f("/proc/meminfo");
    std::string key;
    size_t kb;
    std::string unit;
    while (f >> key >> kb) {
      std::getline(f, unit);
      if (key == "MemAvailable:") {
        avail = kb * 1024;
        break;
      }
    }
  }
  size_t cgMax = ReadNumberFile("/sys/fs/cgroup/memory.max");
  if (cgMax != SIZE_MAX) {
    size_t cur = ReadNumberFile("/sys/fs/cgroup/memory.current");
    // A usage that cannot be read, or one past the limit, leaves 0.
    avail = std::min(avail, cur == SIZE_MAX || cur > cgMax ? 0 : cgMax - cur);
  }
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    size_t vm = 0;
    std::ifstream f("/proc/self/statm");
    size_t pages = 0;
    if (f >> pages) vm = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The first figure in statm is the process's size in pages; past the limit, nothing is left.
    avail = std::min(avail, rl.rlim_cur > vm ? static_cast<size_t>(rl.rlim_cur - vm) : 0);
  }
  return avail;
}

void SetMemoryLimitForTesting(size_t bytes) { g_testLimit = bytes; }

void RequireMemory(size_t bytes, const std::string& what) {
  size_t avail = AvailableMemory();
  if (bytes > avail) ThrowOutOfMemory(bytes, avail, what);
}

TMemoryBudget::TMemoryBudget(std::string what) : what_(std::move(what)), limit_(AvailableMemory()) {}

void TMemoryBudget::Require(size_t total) {
  if (total >= checkedAt_ + SizeTuning().MemoryRecheckBytes) {
    // What was required last time has been taken since, and the system
    // counts it as used: it plus what is left is all there is.
    const size_t now = AvailableMemory();
    // For example, with 100 MiB required last time and 300 MiB available now, the limit becomes at
    // most 400 MiB; the sum stops at SIZE_MAX.
    limit_ = std::min(limit_, now > SIZE_MAX - last_ ? SIZE_MAX : last_ + now);
    checkedAt_ = total;
  }
  last_ = total;
  if (total > limit_) ThrowOutOfMemory(total, limit_, what_);
}

}  // namespace dbcs
