// The Open dialog's choice of the code page a file is read in: Automatic
// (the file's start decides, CodePageGuess.h), then every page the editor
// knows by number and name. A label and a list, as one widget.
#pragma once

#include <QWidget>

class QComboBox;

namespace dbcs {

class TCodePageChoice : public QWidget {
 public:
  // Starts at Page: a known page, or kAutomaticCodePage.
  TCodePageChoice(int Page, QWidget* parent);
  // The chosen page's number, or kAutomaticCodePage.
  int Page() const;
  void SetPage(int Page);

 private:
  QComboBox* list_;
};

}  // namespace dbcs
