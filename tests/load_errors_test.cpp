// Loading what is not an ordinary readable file: every case ends in bounded time
// with the file error naming the path as passed (or the out-of-memory error),
// and leaves the engine as it was and usable.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "BadFiles.h"
#include "CaseName.h"
#include "EngineSnapshot.h"
#include "EngineTestSupport.h"
#include "SmallSizesScope.h"
#include "platform/FileReader.h"
#include "platform/ScopeExit.h"

namespace dbcs::testing {
namespace {

using namespace std::chrono_literals;

// Runs the load on another thread and gives up on the whole run if it does not
// come back: a hang must not look like a pass. The limit only tells a hang from
// a slow load on a busy machine; how fast loads are is the benchmarks' job.
constexpr auto kHangLimit = std::chrono::seconds(120);
void LoadOrAbort(TTextEditor& ed, const std::string& path, std::function<void()> whileLoading = {}) {
  const std::chrono::milliseconds limit = kHangLimit;
  auto load = std::async(std::launch::async, [&] { ed.LoadFromFile(path); });
  if (whileLoading) whileLoading();
  if (load.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "loading %s did not return within %lld ms\n", path.c_str(),
                 static_cast<long long>(limit.count()));
    std::abort();
  }
  load.get();
}

// Loads path into an engine that held another document, with a selection, a
// scrolled view and both histories, and checks the outcome.
void ExpectLoad(const std::string& path, Outcome outcome, const std::vector<std::string>& lines = {}) {
  Engine e;
  std::vector<std::string> previous(200, "previous");
  previous[0] = "document";
  e.Load(previous);
  e.ed.KeyPressed('q');
  e.ed.KeyPressed('r');
  e.ed.Undo({});
  e.ed.ExecuteKey(VkNext, {});
  e.ed.ExecuteKey(VkNext, {});
  e.Paint();
  e.ed.ExecuteKey(VkRight, ssShift);
  const EngineSnapshot before = Snapshot(e.ed);
  ASSERT_GT(e.ed.FTopRow, 0);
  try {
    LoadOrAbort(e.ed, path);
    EXPECT_EQ(outcome, Outcome::Loads) << "loaded " << path;
    EXPECT_EQ(LinesOf(e.ed), lines);
    EXPECT_EQ(CaretOf(e.ed), (TTextPos{0, 1}));
    EXPECT_EQ(e.ed.UndoStack().Count(), 0u);
    return;
  } catch (const EFOpenError& err) {
    EXPECT_EQ(outcome, Outcome::OpenError) << path;
    EXPECT_EQ(std::string(err.what()), "ファイル " + path + " は開けません");
  } catch (const EOutOfMemory& err) {
    EXPECT_EQ(outcome, Outcome::OutOfMemory) << path;
    EXPECT_EQ(std::string(err.what()).rfind("メモリが不足しています", 0), 0u) << err.what();
  }
  // A file that cannot be loaded leaves the engine exactly as it was.
  EXPECT_EQ(Snapshot(e.ed), before);
  e.ed.Redo({});
  EXPECT_EQ(e.ed.Line(0), "qrdocument");
}

class LoadBadInput : public ::testing::Test {
 protected:
  CodePageScope codePage{932};
  void TearDown() override { SetMemoryLimitForTesting(0); }
  TempDir dir;
};

// The table of bad files shared with the window, through the engine's load.
class LoadBadFile : public LoadBadInput, public ::testing::WithParamInterface<BadFile> {};

TEST_P(LoadBadFile, EndsAsDefinedAndLeavesTheEngineUsable) {
  const BadFile& c = GetParam();
  ExpectLoad(c.make(dir), c.outcome, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadBadFile, ::testing::ValuesIn(BadFiles()), CaseName());

// Paths beyond the table: names in any bytes, folders reached in odd ways.
TEST_F(LoadBadInput, PathsThatCannotBeOpened) {
  std::filesystem::create_directory(dir.Path("folder"));
  const std::string missing = dir.Path("no such file");
  const std::string cases[] = {
      missing,
      dir.Path("\x83\x65\x83\x4C\x83\x58\x83\x67.txt"),  // a Shift-JIS name, bytes kept as given
      dir.Path("folder") + "/",
      dir.Path("folder") + "/..",
      missing + "/below",
      "",
      "/dev/null",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    ExpectLoad(path, Outcome::OpenError);
  }
}

// Without a writer the FIFO is a case of the table.
TEST_F(LoadBadInput, FifoWithAWriter) {
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that holds the pipe open and has written part of a line.
  int w = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(w, 0);
  ASSERT_EQ(write(w, "abc\n", 4), 4);
  {
    SCOPED_TRACE("with writer");
    ExpectLoad(fifo, Outcome::OpenError);
  }
  close(w);
}

// A text larger than the memory there is raises the out-of-memory error as it
// grows, before the memory runs out, and leaves the document as it was.
TEST_F(LoadBadInput, FileLargerThanMemory) {
  const std::string small = dir.Write("small", std::string(8 << 20, 'a'));
  SetMemoryLimitForTesting(1 << 20);
  ExpectLoad(small, Outcome::OutOfMemory);
  // The line index counts too: 8 MiB of line breaks need more than the text.
  const std::string breaks = dir.Write("breaks", std::string(8 << 20, '\n'));
  SetMemoryLimitForTesting((8 << 20) + (1 << 16));
  ExpectLoad(breaks, Outcome::OutOfMemory);
  // A file read on a second thread stops as well, part of the way in.
  const std::string large = dir.Write("large", std::string(24 << 20, '\r'));
  SetMemoryLimitForTesting(16 << 20);
  ExpectLoad(large, Outcome::OutOfMemory);
  SetMemoryLimitForTesting(0);
  ExpectLoad(small, Outcome::Loads, {std::string(8 << 20, 'a')});
}

// Makes a file of `size` bytes holding `text` at its start and holes (or, with
// writeZeros, zero bytes written out) after it, and `tail` at its end.
std::string FileEndingEarly(const TempDir& dir, const std::string& name, std::string_view text, off_t size,
                            bool writeZeros = false, std::string_view tail = {}) {
  const std::string path = dir.Path(name);
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  if (writeZeros) {
    const std::string zeros(1 << 20, '\0');
    for (off_t left = size - static_cast<off_t>(text.size()); left > 0; left -= static_cast<off_t>(zeros.size()))
      EXPECT_GT(write(fd, zeros.data(), static_cast<size_t>(std::min<off_t>(left, 1 << 20))), 0);
  }
  EXPECT_EQ(ftruncate(fd, size - static_cast<off_t>(tail.size())), 0);
  EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  close(fd);
  return path;
}

// The text ends at the first zero byte, and a hole reads as zeros: whatever
// the file's size, only the bytes before it are read or kept, so a huge sparse
// file opens at once in little memory (here less than a piece of it).
TEST_F(LoadBadInput, TextEndsAtTheFirstZeroOrHole) {
  const off_t tib = off_t{1} << 40;
  const struct {
    const char* name;
    std::string text;
    off_t size;
    bool writeZeros;
    std::string tail;
    std::vector<std::string> lines;
  } cases[] = {
      {"only a hole", "", tib, false, "", {""}},
      {"hello then a hole", "hello\r\n", tib, false, "", {"hello"}},
      {"text after the hole", "a\nb", off_t{6} << 30, false, "c\r\nd", {"a", "b"}},
      {"a CR before the hole", "x\r", off_t{3} << 30, false, "\nz", {"x"}},
      {"zeros written out", "hello\r\n", off_t{64} << 20, true, "tail", {"hello"}},
      {"lines then a hole", std::string(3 << 20, '\n'), off_t{4} << 30, false, "", std::vector<std::string>(3 << 20)},
  };
  SetMemoryLimitForTesting(48 << 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectLoad(FileEndingEarly(dir, "early", c.text, c.size, c.writeZeros, c.tail), Outcome::Loads, c.lines);
  }
}

// Reading stops at the first zero byte: the buffer keeps nothing past it.
TEST_F(LoadBadInput, NothingAfterTheFirstZeroIsKept) {
  for (size_t zeroAt : {size_t{0}, size_t{100}, (size_t{64} << 10) - 1, size_t{5} << 20}) {
    SCOPED_TRACE(zeroAt);
    std::string bytes(size_t{40} << 20, 'b');
    bytes[zeroAt] = '\0';
    const auto chunk = ReadWholeFile(dir.Write("zero", bytes));
    EXPECT_EQ(chunk->Size(), zeroAt);
    EXPECT_LE(chunk->Capacity(), zeroAt + (size_t{1} << 20));
    EXPECT_EQ(std::string_view(chunk->Data(), chunk->Size()), std::string_view(bytes).substr(0, zeroAt));
  }
}

// Whether the file system reports a hole at offset `at` of the file.
bool HoleAt(const std::string& path, off_t at) {
  const int fd = open(path.c_str(), O_RDONLY);
  const off_t hole = lseek(fd, 0, SEEK_HOLE);
  close(fd);
  return hole == at;
}

// The load tells where and why the text ended, the file's size and the
// line the end lies on: what the window reports of a file cut short.
TEST_F(LoadBadInput, TellsWhereAndWhyTheTextEnded) {
  using R = TFileEnd::TReason;
  const struct {
    const char* name;
    std::string path;
    R reason;
    unsigned long long textBytes, fileBytes;
    long long endLine;
  } cases[] = {
      {"clean", dir.Write("clean", "abc\r\ndef\r\n"), R::EndOfFile, 10, 10, 3},
      {"empty", dir.Write("empty", ""), R::EndOfFile, 0, 0, 1},
      {"zero in a line", dir.Write("mid", std::string("abc\r\nd\0ef\r\nghi", 14)), R::ZeroByte, 6, 14, 2},
      {"zero first", dir.Write("first", std::string("\0abc", 4)), R::ZeroByte, 0, 4, 1},
      {"zero after a break", dir.Write("after", std::string("a\nb\r\0\0", 6)), R::ZeroByte, 4, 6, 3},
      {"zeros padding a log", FileEndingEarly(dir, "padded", "log\n", 1 << 20, true), R::ZeroByte, 4, 1 << 20, 2},
      {"a hole", FileEndingEarly(dir, "hole", std::string(4095, 'h') + "\n", off_t{1} << 30, false, "tail"),
       HoleAt(dir.Path("hole"), 4096) ? R::Hole : R::ZeroByte, 4096, 1ull << 30, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e;
    const TLoadReport report = e.ed.LoadFromFile(c.path);
    EXPECT_EQ(report.End.Reason, c.reason);
    EXPECT_EQ(report.End.EndedEarly(), c.reason != R::EndOfFile);
    EXPECT_EQ(report.End.TextBytes, c.textBytes);
    EXPECT_EQ(report.End.FileBytes, c.fileBytes);
    EXPECT_EQ(report.End.BytesLeft(), c.fileBytes - c.textBytes);
    EXPECT_EQ(report.EndLine, c.endLine);
  }
}

// Progress comes after each piece, never goes back, and ends at the text's
// size; a file read on a second thread too.
TEST_F(LoadBadInput, ProgressCountsUpToTheText) {
  for (size_t size : {size_t{1000}, size_t{40} << 20}) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    for (size_t i = 70; i < size; i += 71) text[i] = '\n';
    const std::string path = dir.Write("progress", text);
    std::vector<std::pair<unsigned long long, unsigned long long>> told;
    TLoadedFile file;
    TTextEditor::ReadFile(path, file, [&](unsigned long long done, unsigned long long total) {
      told.emplace_back(done, total);
    });
    ASSERT_FALSE(told.empty());
    for (size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ(told[i].second, size);
      if (i > 0) {
        EXPECT_GE(told[i].first, told[i - 1].first);
      }
    }
    EXPECT_EQ(told.back().first, size);
    if (size > (size_t{16} << 20)) {
      EXPECT_GT(told.size(), 2u);
    }
    EXPECT_EQ(file.Lines.Count(), static_cast<int>((size + 70) / 71));
  }
}

// What a progress function throws ends the load, which then changes nothing.
TEST_F(LoadBadInput, AProgressThatThrowsEndsTheLoad) {
  const std::string path = dir.Write("big", std::string(size_t{20} << 20, 'y'));
  TLoadedFile file;
  file.Lines.Add("kept");
  EXPECT_THROW(TTextEditor::ReadFile(path, file,
                                     [](unsigned long long done, unsigned long long) {
                                       if (done > 0) throw EOutOfMemory("stop");
                                     }),
               EOutOfMemory);
  EXPECT_EQ(file.Lines.Count(), 1);
  EXPECT_EQ(file.Lines.Get(0), "kept");
}

// Run as root the permission bits do not stop a read, so a child process gives
// up its rights first.
TEST_F(LoadBadInput, FileItMayNotRead) {
  const std::string path = dir.Write("secret", "abc\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  if (geteuid() != 0) {
    ExpectLoad(path, Outcome::OpenError);
    return;
  }
  ASSERT_EQ(chmod(dir.Path("").c_str(), 0755), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(5);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    FakePaintBox box;
    TTextEditor ed(&box);
    try {
      ed.LoadFromFile(path);
      _exit(1);
    } catch (const EFOpenError& err) {
      bool message = std::string(err.what()) == "ファイル " + path + " は開けません";
      bool kept = ed.LineCount() == 1 && ed.Line(0).empty() && ed.FCaretRow == 0 && ed.FCaretCol == 1;
      _exit(message && kept ? 0 : 2);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not finish";
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it loaded, 2: wrong message or state, 4: other error";
}

// A file that changes while it is read: whatever the timing, the load ends and
// the document holds only lines of the file (the last one possibly cut short).
class LoadChangingFile : public LoadBadInput {
 protected:
  static constexpr std::string_view kLine = "0123456789abcdefghijklmnopqrstuvwxyz\x82\xA0";

  std::string Pattern(size_t lines) const {
    std::string s;
    s.reserve(lines * (kLine.size() + 2));
    for (size_t i = 0; i < lines; ++i) s.append(kLine).append("\r\n");
    return s;
  }
  void ExpectOnlyFileLines(const TTextEditor& ed) {
    for (int i = 0; i < ed.LineCount(); ++i) {
      std::string_view l = ed.Line(i);
      if (i + 1 < ed.LineCount())
        ASSERT_EQ(l, kLine) << "line " << i;
      else
        ASSERT_EQ(l, kLine.substr(0, l.size())) << "last line";
    }
  }
};

// Loads path into e while another thread appends `more` to it, at most
// maxWrites times (or until the load is over when maxWrites is 0).
void LoadWhileAppending(Engine& e, const std::string& path, const std::string& more, int maxWrites) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    for (int k = 0; (maxWrites == 0 || k < maxWrites) && !stop; ++k)
      if (write(fd, more.data(), more.size()) < 0) break;
    close(fd);
  });
  TScopeExit join([&] {
    stop = true;
    writer.join();
  });
  LoadOrAbort(e.ed, path);
}

// Files small enough to be read on the calling thread, and large enough to be
// read on a second one while they are split.
TEST_F(LoadChangingFile, GrowingWhileRead) {
  for (int lines : {300000, 500000}) {
    const std::string path = dir.Write("grows", Pattern(static_cast<size_t>(lines)));
    const std::string more = Pattern(2000);
    for (int round = 0; round < 3; ++round) {
      Engine e;
      LoadWhileAppending(e, path, more, 200);
      EXPECT_GE(e.ed.LineCount(), lines);
      ExpectOnlyFileLines(e.ed);
    }
  }
}

// A writer that never stops: the load still ends, at a bound proportional to
// the size the file had when it was opened.
TEST_F(LoadChangingFile, EndlessWriterCannotKeepTheLoadGoing) {
  const std::string initial = Pattern(1000);
  const std::string path = dir.Write("endless", initial);
  Engine e;
  LoadWhileAppending(e, path, Pattern(20000), 0);
  const long long lineBytes = static_cast<long long>(kLine.size()) + 2;
  EXPECT_LE(e.ed.LineCount() * lineBytes, 3 * (static_cast<long long>(initial.size()) + (64 << 20)));
  ExpectOnlyFileLines(e.ed);
}

// One long line that grows while it is read: the buffer its tree's pieces
// view moves as it grows, and the pieces, their summaries and the columns
// read through them stay those of the file's bytes.
TEST_F(LoadChangingFile, ALongLineGrowingWhileRead) {
  SmallSizesScope sizes;
  CodePageScope sjis(932);
  const std::string unit = "ab\t\x82\xA0\x82\t\x82";
  auto repeat = [&](size_t units) {
    std::string s;
    for (size_t i = 0; i < units; ++i) s += unit;
    return s;
  };
  const std::string path = dir.Write("grows", repeat(size_t{1} << 17));
  for (int round = 0; round < 3; ++round) {
    Engine e;
    LoadWhileAppending(e, path, repeat(4096), 200);
    ASSERT_EQ(e.ed.LineCount(), 1);
    const std::string line(e.ed.Line(0));
    std::string expected = repeat(line.size() / unit.size() + 1);
    expected.resize(line.size());
    ASSERT_TRUE(line == expected) << "round " << round << ": the line is not the file's bytes";
    const TLineView view = e.ed.Lines().View(0);
    ASSERT_NE(view.Tree(), nullptr);
    view.Tree()->CheckInvariants();
    const TLineView flat{std::string_view(line)};
    for (size_t k = 0; k <= 40; ++k) {
      const size_t at = line.size() * k / 40 - (k % 2 && k < 40 ? 1 : 0);
      ASSERT_EQ(CellsBefore(view, at).Cells, CellsBefore(flat, at).Cells) << "at " << at;
      ASSERT_EQ(IsTrailAt(view, at), IsTrailAt(flat, at)) << "at " << at;
    }
  }
}

TEST_F(LoadChangingFile, TruncatedWhileRead) {
  const std::string full = Pattern(600000);
  for (int round = 0; round < 3; ++round) {
    const std::string path = dir.Write("shrinks", full);
    Engine e;
    LoadOrAbort(e.ed, path, [&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
      ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    });
    EXPECT_GE(e.ed.LineCount(), 1);
    ExpectOnlyFileLines(e.ed);
  }
}

}  // namespace
}  // namespace dbcs::testing
