// What the window tells of its work: the notice after a file cut short at a
// zero byte, and the load on a worker thread, during which the window
// repaints, drops input and shows the busy cursor and the progress.
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "FindBar.h"
#include "LongWork.h"
#include "platform/AllocationFaults.h"
#include "platform/ScopeExit.h"
#include "platform/qt/HandlerGuard.h"
#include "platform/qt/QtClipboard.h"
#include "WindowTestSupport.h"

namespace dbcs::testing {
namespace {

class NoticeTest : public WindowTest {
 protected:
  void Drop(std::string_view bytes) { DropUriList(*form, FileUri(dir.Write("dropped.txt", bytes))); }
};

// A zero byte in the middle is told once, in the status bar and without a box;
// the two panels keep their texts; the next key takes the notice away.
TEST_F(NoticeTest, AFileCutAtAZeroByteIsToldUntilTheNextKey) {
  std::string bytes = "first\r\nsecond line\r\nthird";
  bytes += '\0';
  bytes += std::string(3999, 'x');
  Drop(bytes);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"first", "second line", "third"}));
  EXPECT_EQ(form->Notice(),
            "Loaded up to byte 25 (line 3): a zero byte there; 4,000 bytes from there on were not loaded");
  EXPECT_EQ(Status(), "Row:1 Col:1");
  EXPECT_EQ(form->StatusPanel1->text(), "");
  EXPECT_EQ(form->StatusBar1->currentMessage(), "");

  QTest::keyClick(form.get(), Qt::Key_Right);
  EXPECT_EQ(form->Notice(), "");
  EXPECT_EQ(Status(), "Row:1 Col:2");

  // A clean file says nothing, and replaces the notice of the file before.
  Drop(bytes);
  EXPECT_NE(form->Notice(), "");
  Drop("clean\r\n");
  EXPECT_EQ(form->Notice(), "");
  // A failed open keeps the notice of the document that stays.
  Drop(bytes);
  const QString notice = form->Notice();
  ErrorBoxOf([&] { DropUriList(*form, FileUri(dir.Path("missing"))); });
  EXPECT_EQ(form->Notice(), notice);
}

// Text an input method commits is typing too: it takes the notice away as a
// key would, while a pre-edit alone (nothing typed yet) leaves it.
TEST_F(NoticeTest, TextFromAnInputMethodTakesTheNoticeAway) {
  std::string bytes = "text";
  bytes += '\0';
  bytes += "rest";
  Drop(bytes);
  ASSERT_NE(form->Notice(), "");
  QInputMethodEvent preedit(QStringLiteral("\u304B"), {});
  QCoreApplication::sendEvent(form.get(), &preedit);
  EXPECT_NE(form->Notice(), "");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("\u304B"));
  QCoreApplication::sendEvent(form.get(), &commit);
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{"\x82\xA9text"}));
  EXPECT_EQ(form->Notice(), "");
}

// The window's own shortcuts are keys too: each takes the notice away.
TEST_F(NoticeTest, TheWindowsShortcutsTakeTheNoticeAway) {
  std::string bytes = "text";
  bytes += '\0';
  for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_G, Qt::CTRL | Qt::Key_F,
                                     QKeyCombination(Qt::Key_F3)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    Drop(bytes);
    ASSERT_NE(form->Notice(), "");
    QTest::keyClick(form.get(), keys.key(), keys.keyboardModifiers());
    EXPECT_EQ(form->Notice(), "");
    form->FindBar1->Close();
  }
}

// Another program's characters that the code page cannot hold still go in
// as '?', and the status bar says how many, until the next key; a paste of
// this program's own bytes, or of text it can hold, says nothing.
TEST_F(NoticeTest, APasteTellsHowManyCharactersBecameQuestionMarks) {
  QtClipboard clipboard;
  ScopedClipboard installed(&clipboard);
  Load({""});
  const struct {
    QString text;
    std::string pasted;
    QString notice;
  } cases[] = {
      {QString::fromUtf8("a\U0001F600b\u0105c?"), "a?b?c?",
       "2 characters that code page 932 cannot hold were pasted as ?"},
      {QString::fromUtf8("\u0105"), "?", "1 character that code page 932 cannot hold was pasted as ?"},
      {QString::fromUtf8("\u65E5\u672C?"), "\x93\xFA\x96\x7B?", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QGuiApplication::clipboard()->setText(c.text);
    QTest::keyClick(form.get(), Qt::Key_Home);
    QTest::keyClick(form.get(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ed().Line(0), c.pasted);
    EXPECT_EQ(form->Notice(), c.notice);
    EXPECT_EQ(Status(), QString::asprintf("Row:1 Col:%d", static_cast<int>(c.pasted.size()) + 1));
  }
  QGuiApplication::clipboard()->setText(QString::fromUtf8("\u0105"));
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_NE(form->Notice(), "");
  QTest::keyClick(form.get(), Qt::Key_Left);
  EXPECT_EQ(form->Notice(), "");
  // Copied here: the exact bytes come back, '?' and all, with no notice.
  QTest::keyClick(form.get(), Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form->Notice(), "");
}

TEST(LoadNoticeText, SaysWhereWhyAndHowMuch) {
  const auto report = [](TFileEnd::TReason reason, unsigned long long text, unsigned long long file, long long line) {
    TLoadReport r;
    r.End.Reason = reason;
    r.End.TextBytes = text;
    r.End.FileBytes = file;
    r.EndLine = line;
    return r;
  };
  using R = TFileEnd::TReason;
  EXPECT_EQ(LoadNotice(report(R::EndOfFile, 10, 10, 3)), "");
  EXPECT_EQ(LoadNotice(report(R::ZeroByte, 1234, 5234, 56)),
            "Loaded up to byte 1,234 (line 56): a zero byte there; 4,000 bytes from there on were not loaded");
  EXPECT_EQ(LoadNotice(report(R::ZeroByte, 0, 1, 1)),
            "Loaded up to byte 0 (line 1): a zero byte there; 1 byte from there on was not loaded");
  EXPECT_EQ(LoadNotice(report(R::Hole, 4096, 6ull << 30, 2)),
            "Loaded up to byte 4,096 (line 2): a hole in the file (unwritten bytes) there; 6,442,446,848 bytes "
            "from there on were not loaded");
}

// Work that goes on until the test lets it end.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // False when not opened within a long bound: the test then fails, not hangs.
  bool WaitOpen() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// While the work runs, the window repaints, input is dropped, the busy cursor
// shows and, after a while, the progress; afterwards all of that is gone and
// what the work threw comes out.
TEST_F(NoticeTest, BackgroundWorkRepaintsDropsInputAndShowsProgress) {
  Load({"text"});
  Gate gate;
  int progressValue = -1;
  QString progressText;
  bool busyShown = false;
  int paints = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    busyShown = busyShown || (QApplication::overrideCursor() &&
                              QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    form->PaintBox1->update();
    paints += form->PaintBox1->grab().isNull() ? 0 : 1;
    QTest::keyClick(form.get(), Qt::Key_X);  // dropped
    if (auto* bar = form->StatusBar1->findChild<QProgressBar*>(); bar && bar->isVisible()) {
      progressValue = bar->value();
      progressText = bar->text();
      gate.Open();
    }
  });
  watch.start(20);
  TBackgroundWork work(*form->StatusBar1, QStringLiteral("Opening"));
  EXPECT_THROW(work.Run([&](const TReadProgress& progress) {
    progress(250, 1000);
    EXPECT_TRUE(gate.WaitOpen()) << "no progress bar showed";
    throw EFOpenError("x");
  }),
               EFOpenError);
  watch.stop();
  EXPECT_EQ(progressValue, 250);
  EXPECT_EQ(progressText, "Opening 25%");
  EXPECT_TRUE(busyShown);
  EXPECT_GT(paints, 0);
  EXPECT_EQ(Ed().Line(0), "text");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(form->StatusBar1->findChild<QProgressBar*>(), nullptr);
  QTest::keyClick(form.get(), Qt::Key_Y);  // input reaches the document again
  EXPECT_EQ(Ed().Line(0), "ytext");
}

// A box that comes up while the work runs (an error of a paint or a search
// meanwhile) takes its keys: only the window's own input is dropped, or the
// box could never be closed and the work never end.
TEST_F(NoticeTest, ABoxShownWhileWorkRunsTakesItsKeys) {
  Load({"text"});
  Gate gate;
  bool shown = false, answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = true;
    QTest::keyClick(box, Qt::Key_Return);
    answered = !box->isVisible();
    if (!answered) box->reject();  // closed from here, so the test ends
    gate.Open();
  });
  answer.start(20);
  // Runs once the window runs its events during the work.
  QTimer::singleShot(0, form.get(), [] { RunGuarded([] { throw std::runtime_error("A paint failed"); }); });
  TBackgroundWork work(*form->StatusBar1, QStringLiteral("Opening"));
  work.Run([&](const TReadProgress&) { EXPECT_TRUE(gate.WaitOpen()) << "no box showed"; });
  answer.stop();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(answered) << "the box did not take its key";
  QTest::keyClick(form.get(), Qt::Key_Y);
  EXPECT_EQ(Ed().Line(0), "ytext");
}

// Sees the keys that reach a widget, before it does.
class KeyWatch : public QObject {
 public:
  std::function<void()> OnKey;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && OnKey) OnKey();
    return false;
  }
};

// The busy cursor shows without running the events that wait: a key typed
// right behind a long command (a paste, a load) is taken after it, never
// before it by the document the command is about to change or replace.
TEST_F(NoticeTest, KeysWaitingBehindALongCommandComeAfterIt) {
  QtClipboard clipboard;
  ScopedClipboard installed(&clipboard);
  Load({""});
  QGuiApplication::clipboard()->setText(QStringLiteral("P"));
  QCoreApplication::postEvent(form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(Ed().Line(0), "Pa");

  Load({"old"});
  std::string seenIn = "(not seen)";
  KeyWatch watch;
  watch.OnKey = [&] { seenIn = std::string(Ed().Line(0)); };
  form->installEventFilter(&watch);
  QCoreApplication::postEvent(form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b"));
  form->WMDropFiles(dir.Write("new.txt", "new"));
  QCoreApplication::processEvents();
  form->removeEventFilter(&watch);
  EXPECT_NE(seenIn, "old") << "the key went to the document the load replaced";
  if (seenIn == "new") {
    EXPECT_EQ(Ed().Line(0), "bnew");
  }  // else the load was slow and the key dropped
}

// Copy, cut and deletion of a large selection, undo and redo of a large step,
// and a paste show the busy cursor; keys that only move do not.
TEST_F(NoticeTest, LongCommandsAreKnownBeforeTheyRun) {
  Load(std::vector<std::string>(30000, std::string(200, 'l')));
  const auto ctrl = TShiftState(ssCtrl);
  EXPECT_TRUE(MayTakeLong(Ed(), 'V', ctrl));
  EXPECT_FALSE(MayTakeLong(Ed(), 'V', {}));
  EXPECT_FALSE(MayTakeLong(Ed(), 'C', ctrl));
  EXPECT_FALSE(MayTakeLong(Ed(), VkDown, ssShift));
  form->FormKeyDown(VkEnd, TShiftState(static_cast<std::uint8_t>(ssCtrl | ssShift)));
  for (std::uint8_t key : {std::uint8_t{'C'}, std::uint8_t{'X'}}) EXPECT_TRUE(MayTakeLong(Ed(), key, ctrl)) << key;
  EXPECT_TRUE(MayTakeLong(Ed(), VkDelete, {}));
  EXPECT_TRUE(MayTakeLong(Ed(), VkBack, {}));
  EXPECT_FALSE(MayTakeLong(Ed(), VkLeft, ssShift));
  EXPECT_FALSE(MayTakeLong(Ed(), 'Z', ctrl));
  form->FormKeyDown(VkDelete, {});
  EXPECT_EQ(Ed().LineCount(), 1);
  EXPECT_TRUE(MayTakeLong(Ed(), 'Z', ctrl));
  EXPECT_FALSE(MayTakeLong(Ed(), 'Y', ctrl));
  form->FormKeyDown('Z', ctrl);
  EXPECT_EQ(Ed().LineCount(), 30000);
  EXPECT_TRUE(MayTakeLong(Ed(), 'Y', ctrl));
  EXPECT_FALSE(MayTakeLong(Ed(), 'Z', ctrl));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A copy of a long line writes its bytes in the background: the progress
// shows, input is dropped, and afterwards the bar is gone and the clipboard
// holds exactly the line. A cut that runs out of memory part-way changes
// neither the clipboard nor the document.
TEST_F(NoticeTest, ALongCopyShowsProgressAndIsWholeOrNothing) {
  QtClipboard clipboard;
  ScopedClipboard installed(&clipboard);
  std::string line;
  while (line.size() < (size_t{40} << 20)) line += "abc\x82\xA0" + std::to_string(line.size());
  Load({line, "next"});
  Gate gate;
  TBackgroundWork::SetForTest(0, 0, [&] { EXPECT_TRUE(gate.WaitOpen()) << "no progress bar showed"; });
  TScopeExit reset([] { TBackgroundWork::SetForTest(TBackgroundWork::kQuietMs, TBackgroundWork::kShowAfterMs, {}); });
  QString progressText;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* bar = form->StatusBar1->findChild<QProgressBar*>(); bar && bar->isVisible()) {
      progressText = bar->text();
      QTest::keyClick(form.get(), Qt::Key_X);  // dropped
      gate.Open();
    }
  });
  watch.start(10);
  form->FormKeyDown(VkEnd, ssShift);
  QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
  watch.stop();
  EXPECT_TRUE(progressText.startsWith(QStringLiteral("Copying "))) << progressText.toStdString();
  EXPECT_EQ(form->StatusBar1->findChild<QProgressBar*>(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{line, "next"}));
  const QByteArray copied = QGuiApplication::clipboard()->mimeData()->data(QtClipboard::BytesMimeType());
  EXPECT_TRUE(copied == QByteArray::fromStdString(line)) << "the clipboard holds " << copied.size() << " bytes";

  // The buffer and its first slice are taken, the second slice fails.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  form->FormKeyDown(VkHome, {});
  form->FormKeyDown(VkEnd, ssShift);
  faults::Arm(3, false);
  const auto error = ErrorBoxOf([&] { QTest::keyClick(form.get(), Qt::Key_X, Qt::ControlModifier); });
  EXPECT_TRUE(faults::Fired());
  faults::Disarm();
  EXPECT_FALSE(error.second.isEmpty());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_EQ(LinesOf(Ed()), (std::vector<std::string>{line, "next"}));
  EXPECT_EQ(form->StatusBar1->findChild<QProgressBar*>(), nullptr);
}

}  // namespace
}  // namespace dbcs::testing
