/*
 * Shows one notice as a permanent label in the status bar, hidden while its text is empty, and
 * builds the notice texts for a file whose load stopped early and for a paste whose characters the
 * code page lacks.
 */
#include "StatusNotice.h"

#include <QLabel>
#include <QLocale>
#include <QStatusBar>

using namespace dbcs;

TStatusNotice::TStatusNotice(QStatusBar& Bar) : FLabel(new QLabel(&Bar)) {
  FLabel->setObjectName(QStringLiteral("notice"));
  FLabel->hide();
  Bar.addPermanentWidget(FLabel);
}

void TStatusNotice::Show(const QString& Text) {
  // The same text again does nothing; the tooltip repeats the text for when the label is cut
  // short.
  if (FLabel->text() == Text) return;
  FLabel->setText(Text);
  FLabel->setToolTip(Text);
  FLabel->setVisible(!Text.isEmpty());
}

QString TStatusNotice::Text() const { return FLabel->text(); }

// The English locale always groups thousands with commas, whatever the system's: 1234567 gives
// "1,234,567".
QString Counted(unsigned long long N) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(N)); }

QString LoadNotice(const TLoadReport& Report) {
  const TFileEnd& end = Report.End;
  // A file loaded whole gives an empty notice, which Show hides.
  if (!end.EndedEarly()) return {};
  const QString why = end.Reason == TFileEnd::TReason::Hole ? QStringLiteral("a hole in the file (unwritten bytes) there")
                                                            : QStringLiteral("a zero byte there");
  const unsigned long long left = end.BytesLeft();
  // The words follow the count: with 1 byte left it reads "1 byte from there on was not loaded".
  return QStringLiteral("Loaded up to byte %1 (line %2): %3; %4 %5 from there on %6 not loaded")
      .arg(Counted(end.TextBytes), Counted(static_cast<unsigned long long>(Report.EndLine)), why, Counted(left),
           left == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
           left == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

QString PasteNotice(long long Replaced) {
  // Nothing replaced, or a negative count, gives no notice.
  if (Replaced <= 0) return {};
  return QStringLiteral("%1 %2 that code page %3 cannot hold %4 pasted as ?")
      .arg(Counted(static_cast<unsigned long long>(Replaced)),
           Replaced == 1 ? QStringLiteral("character") : QStringLiteral("characters"))
      .arg(ActiveCodePage().Number)
      .arg(Replaced == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}
