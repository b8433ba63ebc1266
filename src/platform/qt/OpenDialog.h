// The File menu's open dialog. It lists folders by the exact bytes of their
// names, so a file named in Shift-JIS or in any bytes that are not UTF-8 is
// listed (decoded in the code page in force where it decodes, with \xHH
// escapes where not), can be chosen, and is handed back by its bytes.
//
// Each run builds a new dialog, so nothing of an earlier run (a completion
// pop-up, a listing with old sizes) comes back; what carries over is the name
// chosen last, shown selected so that typing replaces it, and the folder the
// dialog was left in when it was cancelled.
//
// Keys: Tab goes round the location, the places, the list, the name, the
// type, the code page and the buttons; Ctrl+H shows or hides dot files; Ctrl+1 to Ctrl+4
// sort by name, size, type or modification time (again: the other way);
// Backspace in the list and Alt+Up go up a folder; Escape cancels.
#pragma once

#include <Qt>
#include <string>

class QWidget;

namespace dbcs {

// What the dialog's file list gives for a row besides its text.
enum TOpenDialogRole {
  NameBytesRole = Qt::UserRole,  // QByteArray: the name's bytes; ".." for the parent
  IsFolderRole,                  // bool
  FileSizeRole,                  // qint64, -1 for folders and when unknown
  ModifiedRole,                  // qint64 seconds since the epoch, -1 when unknown
};

class TOpenDialog {
 public:
  explicit TOpenDialog(QWidget* owner) : owner_(owner) {}

  // Shows the dialog modally. True when the user chose a file; FileName then
  // holds its full path. When the dialog closes the keyboard is the owner's again.
  bool Execute();

  // The last choice as path bytes, exactly as they name the file; the next run
  // opens in its folder with it selected.
  std::string FileName;
  // The code page to read the file in, or kAutomaticCodePage; the choice
  // starts at it and holds the user's after a run.
  int CodePage = 0;

 private:
  QWidget* owner_;
  std::string folder_;     // where a cancelled run was left
  std::string folderFor_;  // FileName then: a name set since starts in its own folder
};

}  // namespace dbcs
