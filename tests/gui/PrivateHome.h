// A home of the test run's own: while it lives, HOME and the XDG folders point
// into a temporary folder, so what Qt and fontconfig keep (the file dialog's
// settings, font caches) goes there and never into the user's home. Make it
// before the application object; the folder goes with it.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace dbcs::testing {

class PrivateHome {
 public:
  PrivateHome() {
    if (!dir_.isValid()) qFatal("no temporary folder for the test's home");
    const QByteArray home = dir_.path().toLocal8Bit();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

 private:
  QTemporaryDir dir_;
};

}  // namespace dbcs::testing
