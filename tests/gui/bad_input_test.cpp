// Bad inputs driven through the real window: names that are no readable file,
// files that change while they are read, odd bytes, and clipboard contents
// pasted with Ctrl+V. Every case must end (a hang is caught) with the error box
// or the defined document, keep its memory use bounded, leave the file exactly
// as it was, and leave the window ready for the next keystroke.
#include <dirent.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "BadFiles.h"
#include "CaseName.h"
#include "WindowTestSupport.h"
#include "platform/FileReader.h"
#include "platform/StringList.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/QtClipboard.h"

namespace dbcs::testing {
namespace {

using namespace std::chrono_literals;

// A case still running after this long is hung: generous, so that a busy or
// instrumented build never trips it, and well below the test runner's own limit.
constexpr auto kHangLimit = 120s;
constexpr size_t MiB = size_t{1} << 20;

// ---------------------------------------------------------------- Watchdogs

// Ends the whole run when a case hangs: a hang must fail, not stall the suite.
class Deadline {
 public:
  Deadline(std::string what, std::chrono::milliseconds limit)
      : what_(std::move(what)), thread_([this, limit] { Watch(limit); }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  void Watch(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "%s did not finish within %lld ms\n", what_.c_str(),
                 static_cast<long long>(limit.count()));
    std::abort();
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

long StatusKiB(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string k;
  long v = 0;
  while (f >> k) {
    if (k == key && f >> v) return v;
    f.ignore(1 << 10, '\n');
  }
  return 0;
}

// The growth of the process's peak resident memory from now on.
class PeakResident {
 public:
  PeakResident() {
    // "5" resets the peak (VmHWM) to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = StatusKiB("VmRSS:");
  }
  size_t Growth() const { return static_cast<size_t>(std::max(0L, StatusKiB("VmHWM:") - base_)) * 1024; }

 private:
  long base_;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif
// The sanitizer's own bookkeeping (shadow memory, freed blocks held back)
// adds to every step's peak.
constexpr size_t kMemorySlack = kSanitized ? 2 : 1;

// One step of a case, watched for a hang (which ends the run) and bounded in
// the growth of the peak resident memory, which is checked when the step is over.
class Bounded {
 public:
  Bounded(const std::string& what, size_t memoryBytes)
      : what_(what), memoryBytes_(memoryBytes * kMemorySlack), deadline_(what, kHangLimit) {}
  ~Bounded() {
    const size_t growth = peak_.Growth();
    EXPECT_LE(growth, memoryBytes_) << what_ << ": " << growth / MiB << " MiB more at the peak";
  }
  Bounded(const Bounded&) = delete;
  Bounded& operator=(const Bounded&) = delete;

 private:
  std::string what_;
  size_t memoryBytes_;
  PeakResident peak_;
  Deadline deadline_;
};

// Whether this process holds the file at canonical path open (for reading
// only, when readOnly: the window never opens a file any other way).
bool HoldsOpen(const std::string& canonical, bool readOnly = false) {
  bool found = false;
  if (DIR* d = opendir("/proc/self/fd")) {
    char target[4096];
    while (dirent* e = readdir(d)) {
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target);
      if (n <= 0 || std::string_view(target, static_cast<size_t>(n)) != canonical) continue;
      if (readOnly) {
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        std::string key, flags;
        while (info >> key >> flags && key != "flags:") {
        }
        if ((std::stoul(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY) continue;
      }
      found = true;
    }
    closedir(d);
  }
  return found;
}

// Runs Action on its own thread as soon as the process holds the file open,
// that is while the window reads it. Gives up when destroyed first.
class WhenOpened {
 public:
  WhenOpened(const std::string& path, std::function<void()> action)
      : path_(std::filesystem::canonical(path).string()), action_(std::move(action)),
        thread_([this] {
          while (!stop_)
            if (HoldsOpen(path_)) {
              action_();
              fired_ = true;
              return;
            }
        }) {}
  ~WhenOpened() {
    stop_ = true;
    thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  std::string path_;
  std::function<void()> action_;
  std::atomic<bool> stop_{false}, fired_{false};
  std::thread thread_;
};

// This thread's file-system identity for a scope: permission checks of the
// files it opens are made as that user and without root's override. Only the
// calling thread changes, so the rest of the process is unaffected.
class FsIdentity {
 public:
  explicit FsIdentity(uid_t id) : active_(id != 0) {
    if (!active_) return;
    setfsgid(id);
    setfsuid(id);
  }
  ~FsIdentity() {
    if (!active_) return;
    setfsuid(0);
    setfsgid(0);
  }
  static uid_t Current() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

 private:
  bool active_;
};

// ---------------------------------------------------------------- Files on disk

size_t HashBytes(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }
// A hash of bytes read piece by piece, so a long line is hashed where it lies.
size_t HashPieces(size_t h, std::string_view piece) {
  for (unsigned char c : piece) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}
constexpr size_t kHashStart = 0xcbf29ce484222325ULL;
size_t HashLine(const TLineView& line) {
  size_t h = kHashStart;
  line.ForEachPiece(0, line.Size(), [&](std::string_view piece) {
    h = HashPieces(h, piece);
    return true;
  });
  return h;
}

// What can be seen of a file from outside: kind, size, allocated blocks (for
// files too large to read back), modification time and the hash of its bytes.
struct Fingerprint {
  bool exists = false;
  mode_t kind = 0;
  off_t size = 0;
  blkcnt_t blocks = 0;
  timespec mtime{};
  std::optional<size_t> hash;

  bool operator==(const Fingerprint& o) const {
    return exists == o.exists && kind == o.kind && size == o.size && hash == o.hash &&
           (hash || blocks == o.blocks) && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

void PrintTo(const Fingerprint& f, std::ostream* os) {
  *os << (f.exists ? "" : "missing ") << "kind " << std::oct << f.kind << std::dec << " size " << f.size
      << " blocks " << f.blocks << " mtime " << f.mtime.tv_sec << "." << f.mtime.tv_nsec << " hash "
      << (f.hash ? std::to_string(*f.hash) : "-");
}

// Without withHash the bytes are left unread (size, blocks and time only).
Fingerprint FingerprintOf(const std::string& path, bool withHash = true) {
  Fingerprint f;
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.kind = st.st_mode & S_IFMT;
  if (S_ISCHR(f.kind)) return f;  // a device: only what it is
  f.size = st.st_size;
  f.blocks = st.st_blocks;
  f.mtime = st.st_mtim;
  if (withHash && S_ISREG(f.kind) && st.st_size <= off_t{1} << 30) {
    f.hash = HashBytes({});
    if (st.st_size == 0) return f;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return f;  // hash of nothing: differs from any readable content
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return f;
    f.hash = HashBytes({static_cast<const char*>(map), static_cast<size_t>(st.st_size)});
    munmap(map, static_cast<size_t>(st.st_size));
  }
  return f;
}

// Compares byte strings that may be far too long to print.
void ExpectSameBytes(std::string_view actual, std::string_view expected, const char* what) {
  if (actual == expected) return;
  if (actual.size() <= 200 && expected.size() <= 200) {
    EXPECT_EQ(actual, expected) << what;
    return;
  }
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  ADD_FAILURE() << what << ": " << actual.size() << " bytes instead of " << expected.size()
                << ", first difference at byte " << (diff.first - actual.begin());
}

// A 100 MiB single line, half of its bytes in code page 932 double-byte
// characters, generated once for every case that needs it.
const std::string& BigLinePath() {
  static TempDir dir;
  static const std::string path = [] {
    const std::string_view unit = "ab\x82\xA0" "cd\x88\x9F";  // a, b, あ, c, d, 亜
    std::string bytes(unit);
    while (bytes.size() < 100 * MiB) bytes += bytes;
    bytes.resize(100 * MiB);  // a whole number of units
    return dir.Write("long-line.txt", bytes);
  }();
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Lines of a file that another thread changes: every line is this one, with
// CR LF after it.
constexpr std::string_view kLine = "0123456789abcdefghijklmnopqrstuvwxyz\x82\xA0";
std::string Repeated(size_t lines) {
  std::string s;
  s.reserve(lines * (kLine.size() + 2));
  for (size_t i = 0; i < lines; ++i) s.append(kLine).append("\r\n");
  return s;
}

// ---------------------------------------------------------------- Running a case

// Runs Action, recording and closing any message box it brings up, at once or
// once the event is over. When a box is expected this waits for it (only a
// hang takes a minute); otherwise the event loop turns a few times, delivering
// what the event posted, so that a box shown after it is caught too.
struct Reported {
  bool shown = false;
  QString text;
};
Reported AnswerBoxes(const std::function<void()>& Action, bool expectBox) {
  Reported r;
  QMessageBox* answered = nullptr;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box == answered) return;
    EXPECT_FALSE(r.shown) << "a second box: " << box->text().toStdString();
    answered = box;
    r = {true, box->text()};
    box->accept();
  });
  poll.start(5);
  Action();
  if (expectBox)
    WaitUntil([&] { return r.shown; });
  else
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
  return r;
}

enum class Route { Dialog, Drop };

class BadFileTest;

struct FileCase {
  const char* name;
  // Makes the input in the test's folder and returns the path to open.
  std::function<std::string(BadFileTest&)> make;
  Outcome outcome;
  std::vector<std::string> lines = {};  // what loads, for small documents
  size_t memoryMiB = 16;                // bound on the growth of the peak resident size, per step
};

class BadFileTest : public WindowTest, public ::testing::WithParamInterface<std::tuple<FileCase, Route>> {
 public:
  using WindowTest::dir;  // where a case's make() puts its files

  // Set by a case's make().
  std::function<void()> whileOpen;          // runs on another thread while the window holds the file
  std::function<void()> afterCase;          // further checks once the case is over
  std::function<void(const TTextEditor&)> checkDocument;  // instead of comparing lines
  uid_t runAs = 0;                          // a user to open the file as, when not 0
  std::string skip;                         // why the case cannot run here
  std::optional<Fingerprint> changed;       // the file as whileOpen left it, unhashed
  int writerFd = -1;

 protected:
  void TearDown() override {
    SetMemoryLimitForTesting(0);
    if (writerFd >= 0) close(writerFd);
    WindowTest::TearDown();
  }
};

void PrintTo(const std::tuple<FileCase, Route>& p, std::ostream* os) {
  *os << std::get<0>(p).name << (std::get<1>(p) == Route::Dialog ? " through the dialog" : " dropped");
}

TEST_P(BadFileTest, EndsAsDefinedAndLeavesTheFileAndTheWindowAlone) {
  const auto& [c, route] = GetParam();
  Load({"previous", "document"});
  form->FormKeyPress('q');
  const int maxBefore = form->ScrollV->Max();
  const std::string path = c.make(*this);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(HasFatalFailure());
  const Fingerprint before = FingerprintOf(path);

  const std::string step = std::string(c.name) + (route == Route::Dialog ? " through the dialog" : " dropped");
  std::string firstLine;  // the line the next keystroke goes into, as a hash for long lines
  size_t firstLength = 0;
  bool keptPrevious = false;
  {
    Bounded bounded(step, c.memoryMiB * MiB);
    Reported box;
    {
      std::optional<WhenOpened> other;
      if (whileOpen) other.emplace(path, whileOpen);
      FsIdentity as(runAs);
      box = AnswerBoxes(
          [&] {
            if (route == Route::Dialog)
              OpenThroughDialog(*form, path);
            else
              DropUriList(*form, FileUri(path));
          },
          c.outcome != Outcome::Loads);
    }
    SetMemoryLimitForTesting(0);

    if (c.outcome == Outcome::Loads) {
      EXPECT_FALSE(box.shown) << box.text.toStdString();
      if (checkDocument)
        checkDocument(Ed());
      else
        EXPECT_EQ(LinesOf(Ed()), c.lines);
      EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 1}));
      EXPECT_EQ(Ed().UndoStack().Count(), 0u);
      EXPECT_EQ(form->ScrollV->Max(), Ed().LineCount() + 100);
      firstLength = Ed().Line(0).size();
      firstLine = std::to_string(HashBytes(Ed().Line(0)));
    } else {
      ASSERT_TRUE(box.shown);
      if (c.outcome == Outcome::OpenError)
        EXPECT_EQ(box.text.toStdString(), "ファイル " + path + " は開けません");
      else
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("メモリが不足しています"))) << box.text.toStdString();
      // A file that cannot be loaded leaves the document as it was.
      EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"qprevious", "document"}));
      EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, 2}));
      EXPECT_EQ(Ed().UndoStack().Count(), 1u);
      keptPrevious = true;
      EXPECT_EQ(form->ScrollV->Max(), maxBefore);  // the handler stopped at the load
    }
  }
  if (keptPrevious) {
    QTest::keyClick(form.get(), Qt::Key_Z);
    EXPECT_EQ(Status(), "Row:1 Col:3");
    EXPECT_EQ(Ed().Line(0), "qzprevious");
  } else {
    // The next command works.
    Bounded bounded(step + ", then a key", c.memoryMiB * MiB);
    QTest::keyClick(form.get(), Qt::Key_Z);
    EXPECT_EQ(Status(), "Row:1 Col:2");
    const std::string_view typed = Ed().Line(0);
    ASSERT_EQ(typed.size(), firstLength + 1);
    EXPECT_EQ(typed[0], 'z');
    EXPECT_EQ(std::to_string(HashBytes(typed.substr(1))), firstLine);
  }

  // A file the case changed itself is compared with what it made, its bytes
  // by the case's own check.
  EXPECT_EQ(FingerprintOf(path, !changed), changed.value_or(before)) << "the file on disk changed";
  // Qt opens and closes descriptors of its own as it goes: only the case's file
  // itself must not be held.
  if (char* canonical = realpath(path.c_str(), nullptr)) {
    EXPECT_FALSE(HoldsOpen(canonical, true)) << "the file was left open";
    free(canonical);
  }
  if (afterCase) afterCase();
}

// The document holds lines of kLine only, the last one possibly cut short,
// and at least `atLeast` of them.
std::function<void(const TTextEditor&)> OnlyRepeatedLines(int atLeast) {
  return [atLeast](const TTextEditor& ed) {
    EXPECT_GE(ed.LineCount(), atLeast);
    for (int i = 0; i < ed.LineCount(); ++i) {
      const std::string_view l = ed.Line(i);
      if (i + 1 < ed.LineCount())
        ASSERT_EQ(l, kLine) << "line " << i;
      else
        ASSERT_EQ(l, kLine.substr(0, l.size())) << "last line";
    }
  };
}

// The file holds exactly `lines` lines of kLine.
void ExpectFileOfRepeatedLines(const std::string& path, size_t lines) {
  const std::string bytes = ReadAll(path);
  ExpectSameBytes(bytes, Repeated(lines), "the file as the test left it");
}

// The shared table of bad files, then the cases only the window has: a file
// read under another identity, a pipe whose writer stays, files changed while
// they are open, and sizes beyond the engine tests' reach.
std::vector<FileCase> FileCases() {
  std::vector<FileCase> cases;
  for (const BadFile& c : BadFiles())
    cases.push_back({c.name, [make = c.make](BadFileTest& t) { return make(t.dir); }, c.outcome, c.lines});
  cases.insert(cases.end(), {
    {"file it may not read",
     [](BadFileTest& t) {
       const std::string path = t.dir.Write("secret.txt", "abc\r\n");
       chmod(path.c_str(), 0200);
       if (geteuid() == 0) {
         // Root reads it whatever its mode: open it as nobody, who may reach the folder.
         chmod(t.dir.Path("").c_str(), 0755);
         t.runAs = 65534;
         FsIdentity probe(t.runAs);
         const int fd = open(path.c_str(), O_RDONLY);
         if (FsIdentity::Current() != t.runAs || fd >= 0) t.skip = "cannot take away the right to read here";
         if (fd >= 0) close(fd);
       }
       return path;
     },
     Outcome::OpenError},
    {"FIFO with a writer",
     [](BadFileTest& t) {
       const std::string path = t.dir.Path("fifo");
       EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
       t.writerFd = open(path.c_str(), O_RDWR | O_NONBLOCK);  // holds it open, part of a line written
       EXPECT_EQ(write(t.writerFd, "abc\n", 4), 4);
       t.afterCase = [&t] {
         char left[8];
         EXPECT_EQ(read(t.writerFd, left, sizeof left), 4) << "the window took bytes out of the pipe";
       };
       return path;
     },
     Outcome::OpenError},
    {"file truncated while read",
     [](BadFileTest& t) {
       const std::string path = t.dir.Write("shrinks.txt", Repeated(600000));  // 24 MB
       t.whileOpen = [&t, path] {
         EXPECT_EQ(truncate(path.c_str(), 25 * (kLine.size() + 2)), 0);
         t.changed = FingerprintOf(path, false);
       };
       t.checkDocument = OnlyRepeatedLines(1);
       t.afterCase = [&t, path] { ExpectFileOfRepeatedLines(path, t.changed ? 25 : 600000); };
       return path;
     },
     Outcome::Loads, {}, 96},
    {"file grown while read",
     [](BadFileTest& t) {
       const std::string path = t.dir.Write("grows.txt", Repeated(300000));  // 12 MB
       auto appended = std::make_shared<size_t>(0);
       t.whileOpen = [&t, path, appended] {
         const std::string more = Repeated(2000);
         const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         for (int k = 0; k < 100; ++k)
           if (write(fd, more.data(), more.size()) == static_cast<ssize_t>(more.size())) *appended += 2000;
         close(fd);
         t.changed = FingerprintOf(path, false);
       };
       t.checkDocument = OnlyRepeatedLines(300000);
       t.afterCase = [path, appended] { ExpectFileOfRepeatedLines(path, 300000 + *appended); };
       return path;
     },
     Outcome::Loads, {}, 128},
    // Larger than memory, but its text ends at the first zero byte.
    {"sparse file larger than memory",
     [](BadFileTest& t) {
       const std::string path = t.dir.Write("sparse", "hello\r\n");
       EXPECT_EQ(truncate(path.c_str(), off_t{1} << 40), 0) << "a 1 TiB sparse file";
       return path;
     },
     Outcome::Loads, {"hello"}},
    {"file larger than the memory left",
     [](BadFileTest& t) {
       const std::string path = t.dir.Write("64mb.txt", std::string(64 * MiB, 'a'));
       SetMemoryLimitForTesting(MiB);
       return path;
     },
     Outcome::OutOfMemory, {}, 24},  // far less than the file: it is not read
    {"100 MB single line",
     [](BadFileTest& t) {
       const std::string& path = BigLinePath();
       t.checkDocument = [bytes = *FingerprintOf(path).hash](const TTextEditor& ed) {
         ASSERT_EQ(ed.LineCount(), 1);
         EXPECT_EQ(ed.Line(0).size(), 100 * MiB);
         EXPECT_EQ(HashBytes(ed.Line(0)), bytes);
       };
       return path;
     },
     Outcome::Loads, {}, 256},  // the line, and one copy of it while it is edited
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Window, BadFileTest,
                         ::testing::Combine(::testing::ValuesIn(FileCases()),
                                            ::testing::Values(Route::Dialog, Route::Drop)),
                         [](const ::testing::TestParamInfo<std::tuple<FileCase, Route>>& info) {
                           return TestNameOf(std::string(std::get<0>(info.param).name) +
                                             (std::get<1>(info.param) == Route::Dialog ? " dialog" : " drop"));
                         });

// ---------------------------------------------------------------- Pasting

struct PasteCase {
  const char* name;
  // Puts the content on the system clipboard and returns what a paste inserts.
  std::function<std::string(QClipboard&)> fill;
  size_t memoryMiB = 16;  // bound on the growth of the peak resident size, per step
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

QMimeData* MimeOf(std::initializer_list<std::pair<QString, QByteArray>> formats) {
  auto* data = new QMimeData;
  for (const auto& [type, bytes] : formats) data->setData(type, bytes);
  return data;
}

class PasteTest : public WindowTest, public ::testing::WithParamInterface<PasteCase> {
 protected:
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    WindowTest::TearDown();
  }
  QtClipboard clipboard;
  ScopedClipboard scoped{&clipboard};
};

// "abc" with "c" selected; Ctrl+V replaces it by what the clipboard holds, or
// leaves the text alone when it holds no text.
TEST_P(PasteTest, CtrlVInsertsTheDefinedTextAndTheWindowGoesOn) {
  const PasteCase& c = GetParam();
  Load({"abc"});
  QTest::keyClick(form.get(), Qt::Key_End);
  QTest::keyClick(form.get(), Qt::Key_Left, Qt::ShiftModifier);
  std::string expected = c.fill(*QGuiApplication::clipboard());
  const std::string line = expected.empty() ? "abc" : "ab" + expected;
  const int col = 3 + static_cast<int>(expected.size());
  const size_t lineHash = HashPieces(kHashStart, line), lineSize = line.size();
  expected.clear();
  expected.shrink_to_fit();

  {
    Bounded bounded(c.name, c.memoryMiB * MiB);
    const Reported box = AnswerBoxes([&] { QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier); }, false);
    EXPECT_FALSE(box.shown) << box.text.toStdString();
    ASSERT_EQ(Ed().LineCount(), 1);
    // Read where it lies: a copy of a long line would count against the paste.
    EXPECT_EQ(Ed().LineView(0).Size(), lineSize);
    EXPECT_EQ(HashLine(Ed().LineView(0)), lineHash);
    if (lineSize < 200) {
      EXPECT_EQ(Ed().Line(0), line);
    }
    EXPECT_EQ(CaretOf(Ed()), (TTextPos{0, col}));
    EXPECT_EQ(Ed().UndoStack().Count(), lineSize == 3 ? 0u : 2u);  // the cut selection, the insertion
    EXPECT_EQ(Status(), QString::asprintf("Row:1 Col:%d", col));
  }
  {
    Bounded bounded(std::string(c.name) + ", then a key", c.memoryMiB * MiB);
    QTest::keyClick(form.get(), Qt::Key_Z);
    EXPECT_EQ(Status(), QString::asprintf("Row:1 Col:%d", col + 1));
    EXPECT_EQ(Ed().LineView(0).Size(), lineSize + 1);
    EXPECT_EQ(Ed().LineView(0).Copy(static_cast<size_t>(col - 1), 1), "z");
  }
}

const PasteCase kPasteCases[] = {
    {"nothing",
     [](QClipboard& cb) {
       cb.clear();
       return std::string();
     }},
    {"no text format",
     [](QClipboard& cb) {
       cb.setMimeData(MimeOf({{"image/png", QByteArray("\x89PNG\r\n\x1A\n", 8)}}));
       return std::string();
     }},
    {"zero character in plain text",
     [](QClipboard& cb) {
       cb.setText(QStringLiteral("xy") + QChar(0) + QStringLiteral("z"));
       return std::string("xy");
     }},
    {"zero byte in the private bytes",
     [](QClipboard& cb) {
       QMimeData* data = MimeOf({{QtClipboard::BytesMimeType(), QByteArray("\x82\xA0\0zz", 5)}});
       data->setText(QStringLiteral("other"));
       cb.setMimeData(data);
       return std::string("\x82\xA0");
     }},
    {"zero byte first in the private bytes",
     [](QClipboard& cb) {
       QMimeData* data = MimeOf({{QtClipboard::BytesMimeType(), QByteArray("\0ab", 3)}});
       data->setText(QStringLiteral("other"));
       cb.setMimeData(data);
       return std::string();
     }},
    {"characters without a code-page form",
     [](QClipboard& cb) {
       // An emoji (a surrogate pair), Hangul, an unpaired surrogate, then kana that convert.
       cb.setText(QString::fromUtf8("a\xF0\x9F\x98\x80" "b\xED\x95\x9C" "c") + QChar(0xD800) +
                  QString::fromUtf8("d\xE3\x81\x82"));
       return std::string("a?b?c?d\x82\xA0");
     }},
    {"100 MB plain text",
     [](QClipboard& cb) {
       std::string bytes = ReadAll(BigLinePath());
       cb.setText(ToUnicode(bytes));
       return bytes;
     },
     // The converted bytes, then one copy of them in the line.
     384},
    {"100 MB private bytes",
     [](QClipboard& cb) {
       std::string bytes = ReadAll(BigLinePath());
       cb.setMimeData(MimeOf({{QtClipboard::BytesMimeType(), QByteArray::fromStdString(bytes)}}));
       return bytes;
     },
     256},  // the bytes, and one copy of them while they are inserted or edited
};

INSTANTIATE_TEST_SUITE_P(Window, PasteTest, ::testing::ValuesIn(kPasteCases), CaseName());

// An edit that fails (here: past the line store's limits, lowered to lines of
// 16 bytes and 8 lines) shows one box, changes nothing, and the next key works
// without another box.
class FailedEditTest : public WindowTest {
 protected:
  void TearDown() override {
    SetLineLimitsForTesting({0, 0});
    WindowTest::TearDown();
  }
};

// Text committed by an input method at the end of a full line: one box for
// the whole commit, and no lead byte left to pair with the next key.
TEST_F(FailedEditTest, ACommittedTextThatDoesNotFitShowsOneBox) {
  SetLineLimitsForTesting({16, 8});
  Load({"0123456789abcdef", "x"});
  QTest::keyClick(form.get(), Qt::Key_End);
  const Reported box = AnswerBoxes(
      [&] {
        QInputMethodEvent commit(QString(), {});
        commit.setCommitString(QString::fromUtf8("あいう"));
        QApplication::sendEvent(form.get(), &commit);
      },
      true);
  EXPECT_TRUE(box.shown);  // a second box fails inside AnswerBoxes
  EXPECT_EQ(Ed().FLeadByte, 0);
  QTest::keyClick(form.get(), Qt::Key_Down);
  QTest::keyClick(form.get(), Qt::Key_End);
  QTest::keyClick(form.get(), Qt::Key_Z);
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"0123456789abcdef", "xz"}));
}

TEST_F(FailedEditTest, OneBoxThenTheNextKeyWorks) {
  SetLineLimitsForTesting({16, 8});
  Load({"0123456789abcdef", "x", "3", "4", "5", "6", "7", "8"});
  QTest::keyClick(form.get(), Qt::Key_End);
  const std::vector<std::string> before = LinesOf(Ed());
  struct Step {
    const char* name;
    std::function<void()> send;
  };
  const Step failing[] = {
      {"a letter at the end of a full line", [&] { QTest::keyClick(form.get(), Qt::Key_A); }},
      {"Enter in a document of as many lines as fit", [&] { QTest::keyClick(form.get(), Qt::Key_Return); }},
  };
  for (const Step& step : failing) {
    SCOPED_TRACE(step.name);
    const Reported box = AnswerBoxes(step.send, true);
    EXPECT_TRUE(box.shown);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("メモリが不足しています"))) << box.text.toStdString();
    EXPECT_EQ(LinesOf(Ed()), before);
    EXPECT_EQ(Status(), "Row:1 Col:17");
  }
  const Reported quiet = AnswerBoxes(
      [&] {
        QTest::keyClick(form.get(), Qt::Key_Left);
        QTest::keyClick(form.get(), Qt::Key_Down);
        QTest::keyClick(form.get(), Qt::Key_Z);
        form->PaintBox1->repaint();
      },
      false);
  EXPECT_FALSE(quiet.shown) << quiet.text.toStdString();
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"0123456789abcdef", "xz", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(Status(), "Row:2 Col:3");
}

}  // namespace
}  // namespace dbcs::testing
