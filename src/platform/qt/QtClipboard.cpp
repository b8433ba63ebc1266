#include "platform/qt/QtClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/qt/CodePageText.h"
#include "platform/qt/X11Selection.h"

namespace dbcs {
namespace {

constexpr auto kMode = QClipboard::Clipboard;
const QString kPlainText = QStringLiteral("text/plain");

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

QtClipboard::TPasteReport g_lastPaste;

// How many characters of text became '?' in its code-page bytes: a '?' byte
// is never part of a double-byte character, so each one more than the text
// had is a character the code page cannot hold.
long long CharactersReplaced(std::string_view bytes, QStringView text) {
  return static_cast<long long>(std::count(bytes.begin(), bytes.end(), '?')) -
         static_cast<long long>(text.count(QLatin1Char('?')));
}

// Another program's text in the code page.
std::string FromText(QStringView text) {
  const qsizetype zero = text.indexOf(QChar(0));
  if (zero >= 0) text = text.left(zero);
  std::string bytes = FromUnicode(text);
  g_lastPaste.Replaced = CharactersReplaced(bytes, text);
  return bytes;
}

std::string FromBytes(const QByteArray& bytes) {
  return std::string(UpToZero(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

// CR LF to LF in one pass, in place (QString::replace moves the tail each time).
void DropCrBeforeLf(QString& text) {
  QChar* const begin = text.data();
  const QChar* const end = begin + text.size();
  QChar* out = begin;
  for (const QChar* in = begin; in < end; ++in)
    if (!(*in == u'\r' && in + 1 < end && in[1] == u'\n')) *out++ = *in;
  text.truncate(out - begin);
}

}  // namespace

QVariant TextForOtherPrograms(std::string_view bytes, const CodePageInfo& codePage, QMetaType as) {
  // Other programs end lines with LF alone.
  QString text = ToUnicode(bytes, codePage);
  DropCrBeforeLf(text);
  if (as.id() == QMetaType::QByteArray) return text.toUtf8();
  return text;
}

namespace {

// A copy of this program: the bytes, kept as they were handed over, and
// each form made from them only when someone asks for it.
class CopiedText : public QMimeData {
 public:
  explicit CopiedText(std::shared_ptr<const ByteChunk> bytes)
      : bytesType_(QtClipboard::BytesMimeType()), codePage_(ActiveCodePage()), bytes_(std::move(bytes)) {}
  // A copy held as lines: their bytes are written out on the first request.
  explicit CopiedText(std::shared_ptr<const TLineText> lines)
      : bytesType_(QtClipboard::BytesMimeType()), codePage_(ActiveCodePage()), lines_(std::move(lines)) {}

  bool hasFormat(const QString& type) const override { return type == bytesType_ || type == kPlainText; }
  QStringList formats() const override { return {bytesType_, kPlainText}; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType as) const override {
    if (!bytes_ && (type == bytesType_ || type == kPlainText)) {
      try {
        bytes_ = lines_->Chunk();
      } catch (const std::exception&) {
        return {};  // no memory for the bytes: the asker gets nothing
      }
    }
    const std::string_view bytes(bytes_->Data(), bytes_->Size());
    if (type == bytesType_) return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (type != kPlainText) return {};
    return TextForOtherPrograms(bytes, codePage_, as);
  }

 private:
  QString bytesType_;
  CodePageInfo codePage_;  // the one the bytes are in
  mutable std::shared_ptr<const ByteChunk> bytes_;
  std::shared_ptr<const TLineText> lines_;
};

// Another program's text as it arrives, converted to the code page part by
// part: a large paste holds the code-page text and one part, never the whole
// text in another form as well. Up to the first zero byte or character.
class CodePageSink : public TSelectionSink {
 public:
  explicit CodePageSink(QByteArray bytesType) : bytesType_(std::move(bytesType)) {}

  void Begin(const QByteArray& target) override {
    raw_ = target == bytesType_;
    if (target == "STRING") decoder_ = QStringDecoder(QStringConverter::Latin1);
  }
  void Take(QByteArrayView part) override {
    if (ended_) return;
    if (raw_) {
      const std::string_view bytes(part.data(), static_cast<size_t>(part.size()));
      const std::string_view kept = UpToZero(bytes);
      text_.append(kept);
      ended_ = kept.size() < bytes.size();
      return;
    }
    QString piece = decoder_.decode(part);
    const qsizetype zero = piece.indexOf(QChar(0));
    if (zero >= 0) {
      piece.truncate(zero);
      ended_ = true;
    }
    const std::string bytes = FromUnicode(piece);
    text_ += bytes;
    replaced_ += CharactersReplaced(bytes, piece);
  }
  // The size the owner announced, as room for the text: no character takes
  // more bytes in the code page than in UTF-8.
  void Expect(std::uint64_t announced) {
    if (!reserved_ && announced < (std::uint64_t{1} << 32)) text_.reserve(static_cast<size_t>(announced));
    reserved_ = true;
  }
  std::string Text() && {
    if (!raw_) g_lastPaste.Replaced = replaced_;
    return std::move(text_);
  }

 private:
  QByteArray bytesType_;
  bool raw_ = false, ended_ = false, reserved_ = false;
  QStringDecoder decoder_{QStringConverter::Utf8};
  std::string text_;
  long long replaced_ = 0;
};

QtClipboard::TPasteRunner g_pasteRunner;
QtClipboard::TCopyRunner g_copyRunner;

// Another program's clipboard on the X display, asked directly; read by the
// paste runner when there is one.
std::string AsTextFromX11() {
  const QByteArray bytesType = QtClipboard::BytesMimeType().toLatin1();
  CodePageSink sink(bytesType);
  const auto read = [&](const TReadProgress& progress) {
    StreamClipboardSelection({bytesType, "UTF8_STRING", "text/plain;charset=utf-8", "STRING"},
                             QtClipboard::kAnswerBudget, sink,
                             [&](std::uint64_t received, std::uint64_t announced) {
                               sink.Expect(announced);
                               if (progress) progress(received, std::max(received, announced));
                             });
  };
  if (g_pasteRunner) g_pasteRunner(read);
  else read({});
  return std::move(sink).Text();
}

}  // namespace

QString QtClipboard::BytesMimeType() {
  return QStringLiteral("application/x-dbcsedit-cp%1").arg(ActiveCodePage().Number);
}

QtClipboard::TPasteReport QtClipboard::LastPaste() { return g_lastPaste; }

void QtClipboard::SetPasteRunner(TPasteRunner runner) { g_pasteRunner = std::move(runner); }

void QtClipboard::SetCopyRunner(TCopyRunner runner) { g_copyRunner = std::move(runner); }

std::string QtClipboard::AsText() {
  QClipboard& clipboard = SystemClipboard();
  ++g_lastPaste.Serial;
  g_lastPaste.Replaced = 0;
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard.ownsClipboard())
    return AsTextFromX11();
  const QMimeData* data = clipboard.mimeData(kMode);
  if (!data) return {};
  const QStringList formats = data->formats();
  const QString bytesType = BytesMimeType();
  if (formats.contains(bytesType)) return FromBytes(data->data(bytesType));
  if (!formats.contains(kPlainText)) return {};
  return FromText(data->text());
}

void QtClipboard::SetAsText(std::string_view text) { SetAsBytes(ChunkFromText(UpToZero(text))); }

void QtClipboard::SetAsBytes(std::shared_ptr<const ByteChunk> text) {
  if (std::memchr(text->Data(), 0, text->Size())) return SetAsText(std::string_view(text->Data(), text->Size()));
  Offer(std::make_unique<CopiedText>(std::move(text)));
}

void QtClipboard::SetAsPieces(std::span<const std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (size < kCopyInBackgroundBytes || !g_copyRunner) return TClipboard::SetAsPieces(pieces);
  SystemClipboard();  // no clipboard to take it: said before the long copy, not after
  std::shared_ptr<ByteChunk> text;
  g_copyRunner([&](const TReadProgress& progress) { text = JoinPieces(pieces, progress); });
  SetAsBytes(std::move(text));
}

void QtClipboard::SetAsLines(std::shared_ptr<const TLineText> text) {
  Offer(std::make_unique<CopiedText>(std::move(text)));
}

void QtClipboard::Offer(std::unique_ptr<QMimeData> data) {
  QClipboard& clipboard = SystemClipboard();
  const QMimeData* offered = data.get();
  clipboard.setMimeData(data.release(), kMode);
  // The window system may refuse us the clipboard; then the copy did not happen.
  if (clipboard.mimeData(kMode) != offered)
    throw EClipboardException("Cannot open clipboard: another program holds it");
}

}  // namespace dbcs
