#include "platform/qt/OpenDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace dbcs {

bool TOpenDialog::Execute() {
  QFileDialog dialog(owner_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  // Once shown: the previous name selected in the focused name field.
  QTimer::singleShot(0, &dialog, [&dialog] {
    dialog.activateWindow();
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setFocus(Qt::OtherFocusReason);
      name->selectAll();
    }
  });
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (chosen) FileName = dialog.selectedFiles().constFirst();
  // A completion list still open would keep the keyboard after the dialog is gone.
  for (QCompleter* completer : dialog.findChildren<QCompleter*>())
    if (completer->popup()) completer->popup()->hide();
  if (owner_) {
    owner_->activateWindow();
    owner_->setFocus(Qt::ActiveWindowFocusReason);
  }
  return chosen;
}

}  // namespace dbcs
