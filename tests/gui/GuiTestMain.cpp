// Runs the window tests inside one application object on the offscreen
// platform, with the window font pinned as the program pins it, and a home of
// the run's own.
#include <gtest/gtest.h>

#include <QApplication>

#include "PrivateHome.h"
#include "platform/qt/QtGraphics.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  dbcs::testing::PrivateHome home;
  QApplication app(argc, argv);
  dbcs::PinWindowFontFamily();
  return RUN_ALL_TESTS();
}
