#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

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

// Reading goes in pieces, growing from small (a text that ends early costs
// little past its end) to large (few calls); files from this size on are read
// on a second thread while the pieces already read are split into lines.
constexpr size_t kFirstPiece = size_t{64} << 10;
constexpr size_t kMaxPiece = size_t{4} << 20;
constexpr size_t kProbeBytes = size_t{64} << 10;
constexpr size_t kThreadedBytes = size_t{16} << 20;
constexpr size_t kRecheckBytes = size_t{256} << 20;
constexpr size_t kPage = 4096;

// Gives bytes [p, p + n) their pages now, as writing to them would.
void Populate(char* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  if (madvise(p, n, MADV_POPULATE_WRITE) == 0) return;
#endif
  for (size_t i = 0; i < n; i += kPage) static_cast<volatile char*>(p)[i] = 0;
}

}  // namespace

void PrepareForCopy(void* p, size_t n) noexcept {
  if (n < kMapThreshold) return;
  const auto a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = RoundUp(a, kHugePage), to = (a + n) / kHugePage * kHugePage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // Whole pages inside the block only: a page it shares with others is theirs.
  const uintptr_t first = RoundUp(a, kPage), last = (a + n) / kPage * kPage;
#ifdef MADV_POPULATE_WRITE
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

namespace {

[[noreturn]] void ThrowOutOfMemory(size_t bytes, size_t avail, const std::string& what) {
  throw EOutOfMemory("メモリが不足しています: " + what + " には " + Gib(bytes) +
                     " が必要ですが、使えるのは " + Gib(avail) + " です");
}

// The memory a load may take: what was available when it began, lowered when
// the system has less to give as the text grows.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::string what);
  size_t Limit() const { return limit_; }
  // Throws EOutOfMemory when `total` bytes in all would not fit.
  void Require(size_t total) {
    if (total >= checkedAt_ + kRecheckBytes) {
      // What was required last time has been taken since, and the system
      // counts it as used: it plus what is left is all there is.
      const size_t now = AvailableMemory();
      limit_ = std::min(limit_, now > SIZE_MAX - last_ ? SIZE_MAX : last_ + now);
      checkedAt_ = total;
    }
    last_ = total;
    if (total > limit_) ThrowOutOfMemory(total, limit_, what_);
  }

 private:
  std::string what_;
  size_t limit_;
  size_t last_ = 0;
  size_t checkedAt_ = 0;
};

// Reads a file piece by piece, on a thread of its own when `threaded`, so the
// caller can work on one piece while the next is read. A read goes into the
// caller's buffer, or into a probe of its own when given none. The reading
// thread only reads: it allocates nothing and touches nothing else.
class TPieceReader {
 public:
  struct Result {
    size_t bytes = 0;
    int error = 0;  // errno of a failed read
  };

  TPieceReader(int fd, bool threaded) : fd_(fd) {
    if (threaded) thread_ = std::thread([this] { Run(); });
  }
  ~TPieceReader() { Stop(); }
  TPieceReader(const TPieceReader&) = delete;
  TPieceReader& operator=(const TPieceReader&) = delete;

  void Start(char* dst, size_t room) {
    if (!dst) dst = probe_.data(), room = std::min(room, probe_.size());
    if (!thread_.joinable()) {
      result_ = ReadOnce(dst, room);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dst_ = dst;
      room_ = room;
      pending_ = true;
    }
    wake_.notify_all();
  }
  Result Wait() {
    if (!thread_.joinable()) return result_;
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return !pending_; });
    return result_;
  }
  const char* Probe() const { return probe_.data(); }
  // True while a read is under way on the reading thread.
  bool Busy() {
    if (!thread_.joinable()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
  }
  // Lets a read under way finish, drops one not yet begun, and ends the thread.
  void Stop() noexcept {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  Result ReadOnce(char* dst, size_t room) const {
    for (;;) {
      ssize_t n = read(fd_, dst, room);
      if (n >= 0) return {static_cast<size_t>(n), 0};
      if (errno != EINTR) return {0, errno};
    }
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return pending_ || quit_; });
      if (quit_) return;
      char* dst = dst_;
      const size_t room = room_;
      lock.unlock();
      const Result r = ReadOnce(dst, room);
      lock.lock();
      result_ = r;
      pending_ = false;
      wake_.notify_all();
    }
  }

  const int fd_;
  std::array<char, kProbeBytes> probe_;
  std::mutex mutex_;
  std::condition_variable wake_;
  char* dst_ = nullptr;
  size_t room_ = 0;
  bool pending_ = false;
  bool quit_ = false;
  Result result_;
  std::thread thread_;
};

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
  if (bytes > avail) ThrowOutOfMemory(bytes, avail, what);
}

namespace {
TMemoryBudget::TMemoryBudget(std::string what) : what_(std::move(what)), limit_(AvailableMemory()) {}
}  // namespace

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

void ByteChunk::Trim(size_t keep) noexcept {
  if (keep >= capacity_) return;
  if (!mapped_) {
    if (void* p = std::realloc(data_, std::max<size_t>(keep, 1))) {
      data_ = static_cast<char*>(p);
      capacity_ = keep;
    }
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t want = RoundUp(std::max<size_t>(keep, 1), page);
  if (want >= mapped_) return;
  if (munmap(data_ + want, mapped_ - want) != 0) return;
  mapped_ = want;
  capacity_ = want;
}

std::shared_ptr<ByteChunk> ChunkFromText(std::string_view text) {
  auto chunk = std::make_shared<ByteChunk>(text.size());
  if (!text.empty()) std::memcpy(chunk->Data(), text.data(), text.size());
  chunk->SetSize(text.size());
  return chunk;
}

std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName, TextSink* sink) {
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

  const size_t expected = static_cast<size_t>(st.st_size);
  // The text cannot run past the first hole: a hole reads as zeros.
  // Files that report no size (such as those under /proc) are not asked.
  size_t bound = expected;
  if (expected > 0) {
    const off_t hole = lseek(fd, 0, SEEK_HOLE);
    if (hole >= 0 && static_cast<size_t>(hole) < bound) bound = static_cast<size_t>(hole);
    if (hole >= 0 && lseek(fd, 0, SEEK_SET) != 0) throw EFOpenError(fileName);
  }
  const std::string what = "ファイル " + fileName + " を開く";
  TMemoryBudget budget(what);
  // Room for the whole text when it fits; a text larger than memory is refused
  // by the budget as it grows, before memory runs out.
  auto chunk = std::make_shared<ByteChunk>(std::min(bound, budget.Limit()));
  // A file that keeps growing while it is read is read up to this bound, so a
  // fast writer cannot keep the load going for ever. Files that report size 0
  // but hold data (such as those under /proc) still load whole.
  const size_t limit = expected + std::max(expected, size_t{64} << 20);
  TPieceReader reader(fd, bound >= kThreadedBytes);

  size_t got = 0;      // text read so far, no zero byte among it
  size_t written = 0;  // bytes of the buffer that reads wrote
  size_t piece = kFirstPiece;
  size_t readEnd = 0;  // end of the read under way
  bool probing = false;
  // Starts the next read: into the buffer while it has room, else into the
  // probe, to learn whether the file grew. Returns false when it is time to stop.
  auto next = [&] {
    if (got >= limit) return false;
    probing = got >= chunk->Capacity();
    const size_t room = std::min(probing ? kProbeBytes : std::min(piece, chunk->Capacity() - got), limit - got);
    piece = std::min(piece * 2, kMaxPiece);
    // The piece, the next one (its pages may be touched early, below) and
    // room for their lines.
    if (!probing) budget.Require(got + room + piece + room / 2 + (sink ? sink->MemoryUsed() : 0));
    reader.Start(probing ? nullptr : chunk->Data() + got, room);
    readEnd = got + room;
    return true;
  };
  bool reading = next();
  while (reading) {
    TPieceReader::Result r = reader.Wait();
    if (r.error == EAGAIN) r = {};  // nothing more to read now: keep what we have
    if (r.error) throw EFOpenError(fileName);
    size_t n = r.bytes;
    const char* src = probing ? reader.Probe() : chunk->Data() + got;
    bool last = n == 0;
    if (const void* z = std::memchr(src, 0, n)) {
      n = static_cast<size_t>(static_cast<const char*>(z) - src);
      last = true;
    }
    if (probing && n > 0) {
      // The file grew while it was read: take the new bytes too.
      size_t grown = std::max(chunk->Capacity() * 2, got + n);
      budget.Require(grown + (sink ? sink->MemoryUsed() : 0));
      chunk->Reserve(grown);
      std::memcpy(chunk->Data() + got, src, n);
      written = std::max(written, got + n);
    } else if (!probing) {
      written = std::max(written, got + r.bytes);
    }
    got += n;
    reading = !last && next();
    // Indexing this piece overlaps the read of the next.
    if (sink) sink->Take(chunk, got, !reading);
    // Time left while the read goes on takes the first touch of the pages
    // after it off the reading thread (a fresh page costs more than its copy).
    if (reading && !probing) {
      const size_t to = std::min(chunk->Capacity(), readEnd + piece);
      for (size_t at = RoundUp(readEnd, kHugePage); at < to && reader.Busy(); at += kHugePage)
        Populate(chunk->Data() + at, std::min(kHugePage, to - at));
    }
  }
  reader.Stop();
  // Bytes read past the first zero byte are not kept.
  if (written > got) std::memset(chunk->Data() + got, 0, written - got);
  chunk->SetSize(got);
  chunk->Trim(got);
  return chunk;
}

}  // namespace dbcs
