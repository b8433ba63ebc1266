/*
 * Builds a labelled combo box whose items carry code page numbers as item data, with Automatic
 * first. The chosen page is read back from the current item's data and set by searching that data.
 */
#include "platform/qt/CodePageChoice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "platform/CodePage.h"
#include "platform/CodePageGuess.h"

namespace dbcs {

TCodePageChoice::TCodePageChoice(int Page, QWidget* parent) : QWidget(parent) {
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("codePageChoice"));
  list_->addItem(QStringLiteral("Automatic"), kAutomaticCodePage);
  for (int page : KnownCodePages()) list_->addItem(QString::fromStdString(CodePageName(page)), page);
  auto* label = new QLabel(QStringLiteral("Code &page:"), this);
  label->setBuddy(list_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label);
  row->addWidget(list_, 1);
  SetPage(Page);
}

int TCodePageChoice::Page() const { return list_->currentData().toInt(); }

void TCodePageChoice::SetPage(int Page) {
  const int at = list_->findData(Page);
  // A page that is not in the list falls back to index 0, the Automatic item.
  list_->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace dbcs
