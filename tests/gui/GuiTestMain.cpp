// Runs the window tests inside one application object on the offscreen
// platform, with the window font pinned as the program pins it.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/QtGraphics.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  dbcs::PinWindowFontFamily();
  return RUN_ALL_TESTS();
}
