#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <cstring>
#include <memory>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/qt/CodePageText.h"

namespace dbcs {
namespace {

constexpr auto kMode = QClipboard::Clipboard;

// Qt's clipboard, or the error the clipboard commands report when there is none:
// without a GUI application object, or off its thread, QClipboard must not be used.
QClipboard& SystemClipboard() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) throw EClipboardException("Cannot open clipboard: the program has no window system");
  if (QThread::currentThread() != app->thread())
    throw EClipboardException("Cannot open clipboard: it is reachable only from the window's thread");
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw EClipboardException("Cannot open clipboard");
  return *clipboard;
}

std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

QString QtClipboard::BytesMimeType() {
  return QStringLiteral("application/x-dbcsedit-cp%1").arg(ActiveCodePage().Number);
}

std::string QtClipboard::AsText() {
  const QMimeData* data = SystemClipboard().mimeData(kMode);
  if (!data) return {};
  const QString bytesType = BytesMimeType();
  if (data->hasFormat(bytesType)) {
    const QByteArray bytes = data->data(bytesType);
    if (!bytes.isEmpty())
      return std::string(UpToZero(std::string_view(bytes.constData(), bytes.size())));
  }
  if (!data->hasText()) return {};
  const QString text = data->text();
  const qsizetype zero = text.indexOf(QChar(0));
  return FromUnicode(QStringView(text).left(zero < 0 ? text.size() : zero));
}

void QtClipboard::SetAsText(std::string_view text) {
  QClipboard& clipboard = SystemClipboard();
  const std::string_view bytes = UpToZero(text);
  auto data = std::make_unique<QMimeData>();
  data->setText(ToUnicode(bytes));
  data->setData(BytesMimeType(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  const QMimeData* offered = data.get();
  clipboard.setMimeData(data.release(), kMode);
  // The window system may refuse us the clipboard; then the copy did not happen.
  if (clipboard.mimeData(kMode) != offered)
    throw EClipboardException("Cannot open clipboard: another program holds it");
}

}  // namespace dbcs
