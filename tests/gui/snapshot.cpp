// Developer tool: renders the main window with a document to a PNG, or the
// open dialog on a file's folder with that file selected, without a display
// (offscreen platform).
// Usage: dbcsedit_snapshot --screenshot|--dialog OUT FILE
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "Unit1.h"
#include "platform/qt/QtGraphics.h"

int main(int argc, char** argv) {
  const bool dialog = argc == 4 && std::strcmp(argv[1], "--dialog") == 0;
  if (argc != 4 || (!dialog && std::strcmp(argv[1], "--screenshot") != 0)) {
    std::fprintf(stderr, "usage: %s --screenshot|--dialog OUT.png FILE\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  dbcs::ConfigureCodePageFromEnvironment();
  dbcs::PinWindowFontFamily();

  TForm1 form;
  form.show();
  if (dialog) {
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (!shown || shown->objectName() != "openDialog") return;
      poll.stop();
      QApplication::processEvents();
      saved = shown->grab().save(QFile::decodeName(argv[2]), "PNG");
      qobject_cast<QDialog*>(shown)->reject();
    });
    poll.start(50);
    form.OpenDialog1->FileName = argv[3];
    form.Open1->trigger();
    if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return saved ? 0 : 1;
  }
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
