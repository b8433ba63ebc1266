/*
 * Runs a handler inside a catch-all that turns bad_alloc, standard exceptions and anything else
 * into a message. The message is shown in a modal critical box, either at once or from a
 * zero-delay timer after the current event returns.
 */
#include "platform/qt/HandlerGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <new>

#include "platform/Exceptions.h"

namespace dbcs {

namespace {

bool g_showing = false;  // one box at a time: errors meanwhile go to stderr

void ShowErrorBox(const QString& message) {
  // A box's nested event loop can run another guarded handler that fails; that error is printed
  // rather than opening a second box.
  if (g_showing) {
    std::fprintf(stderr, "dbcsedit: %s\n", message.toLocal8Bit().constData());
    return;
  }
  g_showing = true;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("dbcsedit"), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
  g_showing = false;
}

}  // namespace

void RunGuarded(const std::function<void()>& Handler, ErrorReport When) {
  QString message;
  try {
    Handler();
    return;
  } catch (const std::bad_alloc&) {
    message = QString::fromStdString(OutOfMemoryMessage());
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("不明なエラーが発生しました");
  }
  if (When == ErrorReport::Now)
    ShowErrorBox(message);
  else
    QTimer::singleShot(0, qApp, [message] { ShowErrorBox(message); });
}

}  // namespace dbcs
