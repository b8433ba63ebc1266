#include "platform/FileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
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
#include <mutex>
#include <string>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/ScopeExit.h"
#include "platform/SizeTuning.h"

namespace dbcs {
namespace {

constexpr size_t kHugePage = kHugePageBytes;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Reading goes in pieces, growing from small (a text that ends early costs
// little past its end) to large (few calls, up to MaxReadPiece); files from
// ThreadedReadBytes on are read on a second thread while the pieces already
// read are split into lines.
constexpr size_t kFirstPiece = size_t{64} << 10;
constexpr size_t kProbeBytes = size_t{64} << 10;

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

std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName, TextSink* sink, TFileEnd* end,
                                         const TReadProgress& progress) {
  // Looked at before it is opened for reading: opening a FIFO or a device for
  // reading is already an act (a FIFO's blocked writer goes on, and loses its
  // data when the reader closes), so only a regular file is opened, and that
  // through the handle looked at, so it cannot be swapped in between.
  const int looked = open(fileName.c_str(), O_PATH | O_CLOEXEC);
  TScopeExit closeLooked([looked] {
    if (looked >= 0) close(looked);
  });
  struct stat st{};
  if (looked < 0 || fstat(looked, &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(fileName);
  // Kernel streams that reading drains, though they look like regular files.
  struct statfs fs{};
  // Known by the name of the file itself, not of a link that leads to it.
  if (fstatfs(looked, &fs) == 0 &&
      (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == TRACEFS_MAGIC || fs.f_type == DEBUGFS_MAGIC)) {
    char real[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(looked)).c_str(), real, sizeof real - 1);
    const std::string path = n > 0 ? std::string(real, static_cast<size_t>(n)) : fileName;
    const std::string_view base = std::string_view(path).substr(path.rfind('/') + 1);
    if (base == "kmsg" || base == "trace_pipe" || base == "trace_pipe_raw") throw EFOpenError(fileName);
  }
  constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(("/proc/self/fd/" + std::to_string(looked)).c_str(), kRead);
  if (fd < 0 && errno == ENOENT) fd = open(fileName.c_str(), kRead);  // no /proc: by name, checked below
  TScopeExit closeFd([fd] {
    if (fd >= 0) close(fd);
  });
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
  TPieceReader reader(fd, bound >= SizeTuning().ThreadedReadBytes);

  size_t got = 0;      // text read so far, no zero byte among it
  size_t written = 0;  // bytes of the buffer that reads wrote
  size_t piece = std::min(kFirstPiece, SizeTuning().MaxReadPiece);
  size_t readEnd = 0;  // end of the read under way
  bool probing = false;
  // Starts the next read: into the buffer while it has room, else into the
  // probe, to learn whether the file grew. Returns false when it is time to stop.
  auto next = [&] {
    if (got >= limit) return false;
    probing = got >= chunk->Capacity();
    const size_t room = std::min(probing ? kProbeBytes : std::min(piece, chunk->Capacity() - got), limit - got);
    piece = std::min(piece * 2, SizeTuning().MaxReadPiece);
    // The piece, the next one (its pages may be touched early, below) and
    // room for their lines.
    if (!probing) budget.Require(got + room + piece + room / 2 + (sink ? sink->MemoryUsed() : 0));
    reader.Start(probing ? nullptr : chunk->Data() + got, room);
    readEnd = got + room;
    return true;
  };
  bool reading = next();
  bool zero = false;  // the read stopped at a zero byte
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
      zero = true;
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
    if (progress) progress(got, std::max(bound, got));
    // Time left while the read goes on takes the first touch of the pages
    // after it off the reading thread (a fresh page costs more than its copy).
    if (reading && !probing) {
      const size_t to = std::min(chunk->Capacity(), readEnd + piece);
      for (size_t at = RoundUp(readEnd, kHugePage); at < to && reader.Busy(); at += kHugePage)
        Populate(chunk->Data() + at, std::min(kHugePage, to - at));
    }
  }
  reader.Stop();
  if (end) {
    *end = {};
    end->TextBytes = got;
    end->FileBytes = std::max<size_t>(expected, std::max(written, got + zero));
    if (zero) end->Reason = got == bound && bound < expected ? TFileEnd::TReason::Hole : TFileEnd::TReason::ZeroByte;
    end->AfterBreak = got > 0 && (chunk->Data()[got - 1] == '\n' || chunk->Data()[got - 1] == '\r');
  }
  // Bytes read past the first zero byte are not kept.
  if (written > got) std::memset(chunk->Data() + got, 0, written - got);
  chunk->SetSize(got);
  chunk->Trim(got);
  return chunk;
}

}  // namespace dbcs
