// Start-up: the application object, the code page, the window font and the
// clipboard, then the one window until it is closed. No argument is read.
#include <QApplication>

#include "Unit1.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtGraphics.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes only Qt's own platform options
  QGuiApplication::setDesktopFileName(QStringLiteral("dbcsedit"));
  dbcs::ConfigureCodePageFromEnvironment();
  dbcs::PinWindowFontFamily();
  dbcs::QtClipboard clipboard;
  dbcs::SetClipboard(&clipboard);

  int result = 0;
  {
    TForm1 Form1;
    Form1.show();
    result = QApplication::exec();
  }
  dbcs::SetClipboard(nullptr);
  return result;
}
