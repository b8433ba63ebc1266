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

// A file descriptor, closed when it goes; negative when the open failed.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  const int fd_;
};

// Kernel streams that reading drains, though they look like regular files.
// Known by the name of the file itself, not of a link that leads to it.
bool IsDrainingStream(int looked, const std::string& fileName) {
  struct statfs fs{};
  if (fstatfs(looked, &fs) != 0 ||
      (fs.f_type != PROC_SUPER_MAGIC && fs.f_type != TRACEFS_MAGIC && fs.f_type != DEBUGFS_MAGIC))
    return false;
  char real[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(looked)).c_str(), real, sizeof real - 1);
  const std::string path = n > 0 ? std::string(real, static_cast<size_t>(n)) : fileName;
  const std::string_view base = std::string_view(path).substr(path.rfind('/') + 1);
  return base == "kmsg" || base == "trace_pipe" || base == "trace_pipe_raw";
}

// The status of the file looked at (an O_PATH handle, which opens nothing),
// when it is a regular file that reading leaves as it is.
struct stat LookAtRegularFile(int looked, const std::string& fileName) {
  struct stat st{};
  if (looked < 0 || fstat(looked, &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(fileName);
  if (IsDrainingStream(looked, fileName)) throw EFOpenError(fileName);
  return st;
}

// Opens for reading the file looked at, through its handle, so another file
// cannot be swapped in between; without /proc, by name (checked by the caller).
int OpenLookedAt(int looked, const std::string& fileName) {
  constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(("/proc/self/fd/" + std::to_string(looked)).c_str(), kRead);
  if (fd < 0 && errno == ENOENT) fd = open(fileName.c_str(), kRead);
  return fd;
}

// The file opened is the one looked at.
void CheckSameFile(int fd, const struct stat& looked, const std::string& fileName) {
  struct stat opened{};
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino)
    throw EFOpenError(fileName);
}

// The most text the file can hold: the text cannot run past the first hole,
// as a hole reads as zeros. Files that report no size (such as those under
// /proc) are not asked. Leaves the file at its start.
size_t TextBound(int fd, size_t expected, const std::string& fileName) {
  size_t bound = expected;
  if (expected > 0) {
    const off_t hole = lseek(fd, 0, SEEK_HOLE);
    if (hole >= 0 && static_cast<size_t>(hole) < bound) bound = static_cast<size_t>(hole);
    if (hole >= 0 && lseek(fd, 0, SEEK_SET) != 0) throw EFOpenError(fileName);
  }
  return bound;
}

// Reads an opened file's text into one buffer, piece by piece, within the
// memory budget, handing each piece to the sink and telling the progress.
// Once the buffer is full, a probe learns whether the file grew.
class TTextRead {
 public:
  TTextRead(int fd, const std::string& fileName, size_t expected, size_t bound, TextSink* sink,
            const TReadProgress& progress)
      : fileName_(fileName),
        sink_(sink),
        progress_(progress),
        expected_(expected),
        bound_(bound),
        budget_("ファイル " + fileName + " を開く"),
        // Room for the whole text when it fits; a text larger than memory is
        // refused by the budget as it grows, before memory runs out.
        chunk_(std::make_shared<ByteChunk>(std::min(bound, budget_.Limit()))),
        // A file that keeps growing while it is read is read up to this bound,
        // so a fast writer cannot keep the load going for ever. Files that
        // report size 0 but hold data (such as those under /proc) still load whole.
        limit_(expected + std::max(expected, size_t{64} << 20)),
        reader_(fd, bound >= SizeTuning().ThreadedReadBytes),
        piece_(std::min(kFirstPiece, SizeTuning().MaxReadPiece)) {}

  // Reads up to the end of the text.
  void Run() {
    bool reading = StartNext();
    while (reading) {
      const bool last = TakePiece();
      reading = !last && StartNext();
      // Indexing this piece overlaps the read of the next.
      if (sink_) sink_->Take(chunk_, got_, !reading);
      if (progress_) progress_(got_, std::max(bound_, got_));
      if (reading && !probing_) TouchAhead();
    }
    reader_.Stop();
  }

  // Where and why the text ended, once read.
  TFileEnd End() const {
    TFileEnd end;
    end.TextBytes = got_;
    end.FileBytes = std::max<size_t>(expected_, std::max(written_, got_ + zero_));
    if (zero_)
      end.Reason = got_ == bound_ && bound_ < expected_ ? TFileEnd::TReason::Hole : TFileEnd::TReason::ZeroByte;
    end.AfterBreak = got_ > 0 && (chunk_->Data()[got_ - 1] == '\n' || chunk_->Data()[got_ - 1] == '\r');
    return end;
  }

  // The text, once read, in a buffer of its size.
  std::shared_ptr<ByteChunk> Finish() {
    // Bytes read past the first zero byte are not kept.
    if (written_ > got_) std::memset(chunk_->Data() + got_, 0, written_ - got_);
    chunk_->SetSize(got_);
    chunk_->Trim(got_);
    return chunk_;
  }

 private:
  // Starts the next read: into the buffer while it has room, else into the
  // probe, to learn whether the file grew. Returns false when it is time to stop.
  bool StartNext() {
    if (got_ >= limit_) return false;
    probing_ = got_ >= chunk_->Capacity();
    const size_t room =
        std::min(probing_ ? kProbeBytes : std::min(piece_, chunk_->Capacity() - got_), limit_ - got_);
    piece_ = std::min(piece_ * 2, SizeTuning().MaxReadPiece);
    // The piece, the next one (its pages may be touched early, below) and
    // room for their lines.
    if (!probing_) budget_.Require(got_ + room + piece_ + room / 2 + SinkMemory());
    reader_.Start(probing_ ? nullptr : chunk_->Data() + got_, room);
    readEnd_ = got_ + room;
    return true;
  }

  // Waits for the read under way and adds its text, which a zero byte ends.
  // True when the text ends with it.
  bool TakePiece() {
    TPieceReader::Result r = reader_.Wait();
    if (r.error == EAGAIN) r = {};  // nothing more to read now: keep what we have
    if (r.error) throw EFOpenError(fileName_);
    size_t n = r.bytes;
    const char* src = probing_ ? reader_.Probe() : chunk_->Data() + got_;
    bool last = n == 0;
    if (const void* z = std::memchr(src, 0, n)) {
      n = static_cast<size_t>(static_cast<const char*>(z) - src);
      last = true;
      zero_ = true;
    }
    if (probing_ && n > 0) {
      KeepGrowth(src, n);
    } else if (!probing_) {
      written_ = std::max(written_, got_ + r.bytes);
    }
    got_ += n;
    return last;
  }

  // The file grew while it was read: takes the new bytes the probe found too.
  void KeepGrowth(const char* src, size_t n) {
    size_t grown = std::max(chunk_->Capacity() * 2, got_ + n);
    budget_.Require(grown + SinkMemory());
    chunk_->Reserve(grown);
    std::memcpy(chunk_->Data() + got_, src, n);
    written_ = std::max(written_, got_ + n);
  }

  // Time left while the read goes on takes the first touch of the pages
  // after it off the reading thread (a fresh page costs more than its copy).
  void TouchAhead() {
    const size_t to = std::min(chunk_->Capacity(), readEnd_ + piece_);
    for (size_t at = RoundUp(readEnd_, kHugePage); at < to && reader_.Busy(); at += kHugePage)
      Populate(chunk_->Data() + at, std::min(kHugePage, to - at));
  }

  size_t SinkMemory() const { return sink_ ? sink_->MemoryUsed() : 0; }

  const std::string& fileName_;
  TextSink* const sink_;
  const TReadProgress& progress_;
  const size_t expected_;  // the file's size as it was opened
  const size_t bound_;     // the most text there can be: the size, or the first hole
  TMemoryBudget budget_;
  std::shared_ptr<ByteChunk> chunk_;
  const size_t limit_;
  TPieceReader reader_;  // after the buffer: gone, with its thread, before it
  size_t got_ = 0;       // text read so far, no zero byte among it
  size_t written_ = 0;   // bytes of the buffer that reads wrote
  size_t piece_;         // the size of the next piece
  size_t readEnd_ = 0;   // end of the read under way
  bool probing_ = false;
  bool zero_ = false;  // the read stopped at a zero byte
};

}  // namespace

// Looked at before it is opened for reading: opening a FIFO or a device for
// reading is already an act (a FIFO's blocked writer goes on, and loses its
// data when the reader closes), so only a regular file is opened, and that
// through the handle looked at, so it cannot be swapped in between.
std::shared_ptr<ByteChunk> ReadWholeFile(const std::string& fileName, TextSink* sink, TFileEnd* end,
                                         const TReadProgress& progress) {
  const TFd looked(open(fileName.c_str(), O_PATH | O_CLOEXEC));
  const struct stat st = LookAtRegularFile(looked.Get(), fileName);
  const TFd fd(OpenLookedAt(looked.Get(), fileName));
  CheckSameFile(fd.Get(), st, fileName);
  const size_t expected = static_cast<size_t>(st.st_size);
  TTextRead read(fd.Get(), fileName, expected, TextBound(fd.Get(), expected, fileName), sink, progress);
  read.Run();
  if (end) *end = read.End();
  return read.Finish();
}

}  // namespace dbcs
