// The places the open dialog offers beside its list: the user's own folders
// (home, desktop, documents, downloads, as the desktop's user folders name
// them), the root of the file system, the mounted volumes a user keeps files
// on, and the folders the desktop keeps as the user's bookmarks. Each is a
// folder that exists, named by its path's bytes; none appears twice.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace dbcs {

struct TPlace {
  QString Label;     // what the list shows
  std::string Path;  // the folder's bytes, clean
};

// The places in the order listed: the user's folders, the root, volumes,
// bookmarks. Reads the environment and the file system each time.
std::vector<TPlace> UserPlaces();

// The local folders a bookmarks file names, one "file://" URI a line with an
// optional label after a space; percent-escapes are decoded to bytes, so any
// name bytes come through. Other hosts, other schemes and paths holding a zero
// byte are skipped. Folders that do not exist are kept: the caller checks.
std::vector<TPlace> ParseBookmarks(const QByteArray& Text);

}  // namespace dbcs
