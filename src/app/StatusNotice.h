// A notice in the status bar beside its two panels, which keep their texts:
// what the user should know of the last command, without a box in the way.
// It stays until the next key.
#pragma once

#include <QString>

#include "iEditor.h"

class QLabel;
class QStatusBar;

class TStatusNotice {
 public:
  explicit TStatusNotice(QStatusBar& Bar);
  // Shows Text; an empty one clears the notice.
  void Show(const QString& Text);
  void Clear() { Show(QString()); }
  QString Text() const;

 private:
  QLabel* FLabel;
};

// "1,234": byte and line counts as the notices write them.
QString Counted(unsigned long long N);

// What a load tells when the file's text ended before the file did (a zero
// byte, or a hole): where, and how much was not loaded. Empty when the whole
// file was loaded.
QString LoadNotice(const dbcs::TLoadReport& Report);

// What a paste tells when Replaced characters of another program's text had
// no form in the code page in force and went in as '?'. Empty when none.
QString PasteNotice(long long Replaced);
