#include "LongWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/ScopeExit.h"
#include "platform/qt/WindowSystem.h"

using namespace dbcs;

namespace {

// A selection or step past either bound is large: taking it out or putting
// it back moves that many lines or bytes.
constexpr long long kLargeRows = 20000;
constexpr long long kLargeBytes = 4ll << 20;

bool LargeSpan(TTextPos From, TTextPos To) {
  return static_cast<long long>(To.Row) - From.Row > kLargeRows ||
         (From.Row == To.Row && To.Col - From.Col > kLargeBytes);
}

bool LargeStep(const TObjectStack<TCommand>& Steps) {
  if (!Steps.AtLeast(1)) return false;
  const TCommand* step = Steps.Peek();
  if (const auto* insert = dynamic_cast<const TInsertCommand*>(step)) {
    if (const TLineText* lines = insert->FText.Lines()) return lines->Lines().Count() > kLargeRows;
    return static_cast<long long>(insert->FText.Bytes().size()) > kLargeBytes;
  }
  if (const auto* remove = dynamic_cast<const TDeleteCommand*>(step)) return LargeSpan(remove->FFromPos, remove->FToPos);
  if (const auto* replace = dynamic_cast<const TReplaceCommand*>(step))
    return static_cast<long long>(replace->FText.Size()) > kLargeBytes ||
           LargeSpan(replace->FFromPos, replace->FToPos);
  return false;
}

// Whether o is, or is inside, a modal window shown while the work runs (an
// error box): its input is its own, or it could never be closed.
bool InsideModal(QObject* o) {
  const QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return false;
  if (const auto* w = qobject_cast<const QWidget*>(o)) return w->window() == modal;
  if (const auto* window = qobject_cast<const QWindow*>(o)) return window == modal->windowHandle();
  return false;
}

// Drops the user's input to every window while it lives, but for a modal
// window opened meanwhile.
int g_droppers = 0;

class TInputDropper : public QObject {
 public:
  TInputDropper() {
    qApp->installEventFilter(this);
    ++g_droppers;
  }
  ~TInputDropper() override {
    --g_droppers;
    qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::InputMethod:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return !InsideModal(watched);
      default:
        return false;
    }
  }
};

}  // namespace

TBusyCursor::TBusyCursor(bool on) : FOn(on && qApp) {
  if (!FOn) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Shown before the work starts, not after it; the events waiting (keys
  // typed behind the command) are not run here, ahead of it.
  FlushWindowSystemRequests();
}

TBusyCursor::~TBusyCursor() {
  if (FOn) QApplication::restoreOverrideCursor();
}

bool DroppingInput() { return g_droppers > 0; }

bool LargeSelection(const TTextEditor& Ed) { return LargeSpan(Ed.FSelStart, Ed.FSelEnd); }

bool MayTakeLong(const TTextEditor& Ed, std::uint8_t Key, TShiftState Shift) {
  const TKeyCommand command = Ed.KeyTableEntry(Key);
  const bool ctrl = Shift.Contains(ssCtrl);
  if (command == &TTextEditor::PasteText) return ctrl;
  if (command == &TTextEditor::CopySelection || command == &TTextEditor::CutSelection)
    return ctrl && LargeSelection(Ed);
  if (command == &TTextEditor::Undo) return ctrl && LargeStep(Ed.UndoStack());
  if (command == &TTextEditor::Redo) return ctrl && LargeStep(Ed.RedoStack());
  if (command == &TTextEditor::DeleteKey || command == &TTextEditor::BackspaceKey) return LargeSelection(Ed);
  return false;
}

namespace {
int g_quietMs = TBackgroundWork::kQuietMs;
int g_showAfterMs = TBackgroundWork::kShowAfterMs;
std::function<void()> g_afterWork;
}  // namespace

TBackgroundWork::TBackgroundWork(QStatusBar& Bar, QString What) : FBar(Bar), FWhat(std::move(What)) {}

void TBackgroundWork::SetForTest(int QuietMs, int ShowAfterMs, std::function<void()> AfterWork) {
  g_quietMs = QuietMs;
  g_showAfterMs = ShowAfterMs;
  g_afterWork = std::move(AfterWork);
}

void TBackgroundWork::Run(const std::function<void(const TReadProgress&)>& Work) {
  TBusyCursor busy;
  std::atomic<unsigned long long> done{0}, total{0};
  std::exception_ptr error;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  {
    QEventLoop loop;
    TInputDropper dropper;
    QElapsedTimer started;
    started.start();
    QPointer<QProgressBar> bar;
    TScopeExit removeBar([&] { delete bar.data(); });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (!bar && started.elapsed() >= g_showAfterMs) {
        bar = new QProgressBar(&FBar);
        bar->setRange(0, 1000);
        bar->setFormat(FWhat + QStringLiteral(" %p%"));
        bar->setMaximumWidth(200);
        FBar.addPermanentWidget(bar);
      }
      if (bar) bar->setValue(total ? static_cast<int>(done * 1000 / total) : 0);
    });
    tick.start(50);
    std::thread worker([&] {
      try {
        Work([&](unsigned long long d, unsigned long long t) {
          total = t;
          done = d;
        });
      } catch (...) {
        error = std::current_exception();
      }
      if (g_afterWork) g_afterWork();
      {
        std::lock_guard lock(mutex);
        finished = true;
      }
      ended.notify_one();
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Joined before the loop it tells goes, however the loop ends.
    TScopeExit join([&] { worker.join(); });
    // Work that ends at once (most files) runs no events at all, so keys
    // typed meanwhile wait in the queue for the new document instead of
    // being dropped.
    std::unique_lock lock(mutex);
    const bool quick = ended.wait_for(lock, std::chrono::milliseconds(g_quietMs), [&] { return finished; });
    lock.unlock();
    if (!quick) loop.exec();
  }
  if (error) std::rethrow_exception(error);
}
