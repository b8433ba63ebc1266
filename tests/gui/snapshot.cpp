// Developer tool: renders the main window with a document to a PNG, without a
// display (offscreen platform). Usage: dbcsedit_snapshot --screenshot OUT FILE
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <cstdio>
#include <cstring>

#include "Unit1.h"
#include "platform/qt/QtGraphics.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "--screenshot") != 0) {
    std::fprintf(stderr, "usage: %s --screenshot OUT.png FILE\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  dbcs::ConfigureCodePageFromEnvironment();
  dbcs::PinWindowFontFamily();

  TForm1 form;
  form.show();
  form.WMDropFiles(argv[3]);
  // Caret on the third line with a selection across into the fourth, to show
  // the underline, the guide, the caret bar and the highlight.
  for (int i = 0; i < 2; ++i) form.FormKeyDown(dbcs::VkDown, dbcs::TShiftState());
  for (int i = 0; i < 4; ++i) form.FormKeyDown(dbcs::VkRight, dbcs::TShiftState());
  form.FormKeyDown(dbcs::VkDown, dbcs::ssShift);
  form.FormKeyDown(dbcs::VkRight, dbcs::ssShift);
  form.FormKeyDown(dbcs::VkRight, dbcs::ssShift);
  QApplication::processEvents();
  if (!form.grab().save(QFile::decodeName(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
