#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/AllocationFaults.h"
#include "platform/Exceptions.h"

namespace dbcs {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMapThreshold = size_t{4} << 20;  // below this, plain heap memory
size_t g_testLimit = 0;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

size_t ReadNumberFile(const char* path) {
  std::ifstream f(path);
  std::string s;
  if (!(f >> s) || s == "max") return SIZE_MAX;
  return static_cast<size_t>(std::strtoull(s.c_str(), nullptr, 10));
}

std::string Gib(size_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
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
    avail = std::min(avail, cur == SIZE_MAX || cur > cgMax ? 0 : cgMax - cur);
  }
  rlimit rl{};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
    size_t vm = 0;
    std::ifstream f("/proc/self/statm");
    size_t pages = 0;
    if (f >> pages) vm = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    avail = std::min(avail, rl.rlim_cur > vm ? static_cast<size_t>(rl.rlim_cur - vm) : 0);
  }
  return avail;
}

void SetMemoryLimitForTesting(size_t bytes) { g_testLimit = bytes; }

void RequireMemory(size_t bytes, const std::string& what) {
  size_t avail = AvailableMemory();
  if (bytes > avail)
    throw EOutOfMemory("メモリが不足しています: " + what + " には " + Gib(bytes) +
                       " が必要ですが、使えるのは " + Gib(avail) + " です");
}

ByteChunk::ByteChunk(size_t capacity) { Reserve(capacity); }

ByteChunk::~ByteChunk() {
  if (mapped_)
    munmap(data_, mapped_);
  else
    std::free(data_);
}

void ByteChunk::Reserve(size_t capacity) {
  if (capacity <= capacity_ && data_) return;
  if (faults::AllocationFails()) throw EOutOfMemory("メモリが不足しています");
  if (capacity < kMapThreshold && !mapped_) {
    void* p = std::realloc(data_, std::max<size_t>(capacity, 1));
    if (!p) throw EOutOfMemory("メモリが不足しています");
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return;
  }
  size_t want = RoundUp(capacity, kHugePage);
  void* p;
  if (mapped_) {
    p = mremap(data_, mapped_, want, MREMAP_MAYMOVE);
  } else {
    // Over-map so the buffer can start on a huge-page boundary.
    void* raw = mmap(nullptr, want + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw EOutOfMemory("メモリが不足しています");
    auto a = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = RoundUp(a, kHugePage);
    if (aligned > a) munmap(raw, aligned - a);
    size_t tail = (a + want + kHugePage) - (aligned + want);
    if (tail) munmap(reinterpret_cast<void*>(aligned + want), tail);
    p = reinterpret_cast<void*>(aligned);
    if (data_) std::memcpy(p, data_, capacity_);
    std::free(data_);
  }
  if (p == MAP_FAILED) throw EOutOfMemory("メモリが不足しています");
  madvise(p, want, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  mapped_ = want;
  capacity_ = want;
}

std::shared_ptr<ByteChunk> ChunkFromText(std::string_view text) {
  auto chunk = std::make_shared<ByteChunk>(text.size());
  if (!text.empty()) std::memcpy(chunk->Data(), text.data(), text.size());
  chunk->SetSize(text.size());
  return chunk;
}

std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName) {
  // Looked at before it is opened for reading: opening a FIFO or a device for
  // reading is already an act (a FIFO's blocked writer goes on, and loses its
  // data when the reader closes), so only a regular file is opened, and that
  // through the handle looked at, so it cannot be swapped in between.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  };
  Closer looked{open(fileName.c_str(), O_PATH | O_CLOEXEC)};
  struct stat st{};
  if (looked.fd < 0 || fstat(looked.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(fileName);
  // Kernel streams that reading drains, though they look like regular files.
  struct statfs fs{};
  const std::string_view base = std::string_view(fileName).substr(fileName.rfind('/') + 1);
  if (fstatfs(looked.fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == TRACEFS_MAGIC ||
                                       fs.f_type == DEBUGFS_MAGIC) &&
      (base == "kmsg" || base == "trace_pipe" || base == "trace_pipe_raw"))
    throw EFOpenError(fileName);
  constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(("/proc/self/fd/" + std::to_string(looked.fd)).c_str(), kRead);
  if (fd < 0 && errno == ENOENT) fd = open(fileName.c_str(), kRead);  // no /proc: by name, checked below
  Closer closer{fd};
  struct stat opened{};
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
    throw EFOpenError(fileName);

  size_t expected = static_cast<size_t>(st.st_size);
  RequireMemory(expected + expected / 16, "ファイル " + fileName + " を開く");
  auto chunk = std::make_shared<ByteChunk>(expected);
  // A file that keeps growing while it is read is read up to this bound, so a
  // fast writer cannot keep the load going for ever. Files that report size 0
  // but hold data (such as those under /proc) still load whole.
  const size_t limit = expected + std::max(expected, size_t{64} << 20);
  size_t got = 0;
  char probe[65536];
  for (;;) {
    char* dst;
    size_t room;
    bool probing = got >= chunk->Capacity();
    if (probing && got >= limit) break;
    if (probing) {
      dst = probe;
      room = sizeof probe;
    } else {
      dst = chunk->Data() + got;
      room = std::min<size_t>(chunk->Capacity() - got, size_t{64} << 20);
    }
    ssize_t n = read(fd, dst, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;  // nothing more to read now: keep what we have
      throw EFOpenError(fileName);
    }
    if (n == 0) break;
    if (probing) {
      // The file grew while it was read: take the new bytes too.
      size_t grown = std::max(chunk->Capacity() * 2, got + static_cast<size_t>(n));
      RequireMemory(grown - chunk->Capacity(), "ファイル " + fileName + " を開く");
      chunk->Reserve(grown);
      std::memcpy(chunk->Data() + got, probe, static_cast<size_t>(n));
    }
    got += static_cast<size_t>(n);
  }
  chunk->SetSize(got);
  return chunk;
}

}  // namespace dbcs
