#include "platform/qt/PrimarySelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <exception>
#include <memory>

#include "platform/CodePage.h"
#include "platform/qt/QtClipboard.h"

namespace dbcs {
namespace {

const QString kPlainText = QStringLiteral("text/plain");

// The selection, read only when a program asks for it.
class SelectedText : public QMimeData {
 public:
  explicit SelectedText(std::function<std::string()> selected) : selected_(std::move(selected)) {}

  bool hasFormat(const QString& type) const override { return type == kPlainText; }
  QStringList formats() const override { return {kPlainText}; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType as) const override {
    if (type != kPlainText) return {};
    // Asked from the event loop: a selection too large to read or convert
    // now is refused to the asker, not thrown at the loop.
    try {
      const std::string bytes = selected_();
      return TextForOtherPrograms(bytes, ActiveCodePage(), as);
    } catch (const std::exception&) {
      return {};
    }
  }

 private:
  std::function<std::string()> selected_;
};

QClipboard* PrimaryClipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && clipboard->supportsSelection() ? clipboard : nullptr;
}

}  // namespace

TPrimarySelection::TPrimarySelection(std::function<std::string()> Selected) : FSelected(std::move(Selected)) {}

// Another program may ask once the window has gone: the offer goes with it.
TPrimarySelection::~TPrimarySelection() {
  if (Offered()) PrimaryClipboard()->clear(QClipboard::Selection);
}

// Only the X server knows whether another program has taken the selection
// since (the clipboard's own record may not have heard yet): one question,
// asked only while the offer is there.
bool TPrimarySelection::Offered() const {
  QClipboard* clipboard = PrimaryClipboard();
  return clipboard && FOffer && clipboard->ownsSelection() && clipboard->mimeData(QClipboard::Selection) == FOffer;
}

void TPrimarySelection::Changed(bool AnySelected) {
  QClipboard* clipboard = PrimaryClipboard();
  if (!clipboard) return;
  if (!AnySelected) {
    if (Offered()) clipboard->clear(QClipboard::Selection);
  } else if (!Offered()) {
    FOffer = new SelectedText(FSelected);
    clipboard->setMimeData(FOffer, QClipboard::Selection);
  }
}

}  // namespace dbcs
