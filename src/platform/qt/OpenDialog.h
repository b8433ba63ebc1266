// The File menu's open dialog. Each run builds a new dialog, so nothing of an
// earlier run (a completion pop-up, a folder listing with old sizes) comes
// back; what carries over is the name chosen last, shown selected so that
// typing replaces it.
#pragma once

#include <QString>

class QWidget;

namespace dbcs {

class TOpenDialog {
 public:
  explicit TOpenDialog(QWidget* owner) : owner_(owner) {}

  // Shows the dialog modally. True when the user chose a file; FileName then
  // holds its full path. When the dialog closes the keyboard is the owner's again.
  bool Execute();

  QString FileName;  // the last choice; pre-selected by the next run

 private:
  QWidget* owner_;
};

}  // namespace dbcs
