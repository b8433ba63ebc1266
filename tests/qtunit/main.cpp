// Runs the tests inside a QGuiApplication (the offscreen platform in CTest), as
// the clipboard needs one, with a home of the run's own. Listing the tests
// needs no window system.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "../gui/PrivateHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  dbcs::testing::PrivateHome home;
  std::unique_ptr<QGuiApplication> app;
  if (!GTEST_FLAG_GET(list_tests)) app = std::make_unique<QGuiApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
