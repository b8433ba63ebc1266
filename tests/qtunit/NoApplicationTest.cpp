// Without a GUI application object there is no clipboard: both operations
// report the clipboard error instead of crashing.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/qt/QtClipboard.h"

TEST(QtClipboardWithoutApplication, RaisesTheClipboardError) {
  dbcs::QtClipboard clipboard;
  EXPECT_THROW(clipboard.AsText(), dbcs::EClipboardException);
  EXPECT_THROW(clipboard.SetAsText("x"), dbcs::EClipboardException);
}
