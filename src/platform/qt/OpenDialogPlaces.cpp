/*
 * Gathers the places beside the open dialog's list from the environment, the standard user
 * locations, the mounted volumes and the bookmarks file. UserPlaces feeds each candidate through
 * one add step, which keeps only existing folders and drops a path already present once cleaned.
 * ParseBookmarks turns the bookmarks text into places without checking the disk.
 */
#include "platform/qt/OpenDialogPlaces.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <cstdlib>

#include "platform/qt/FolderListing.h"

namespace dbcs {

namespace {

// Turns a Qt path into the file name's bytes in the local encoding, the form IsFolder and
// CleanPath take.
std::string Bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// File systems the kernel and services keep for themselves: no user's files.
bool IsPseudo(const QStorageInfo& volume) {
  static const QByteArray kTypes[] = {"proc",   "sysfs",     "devtmpfs", "devpts",  "cgroup", "cgroup2", "tmpfs",
                                      "securityfs", "debugfs", "tracefs", "pstore", "bpf",     "mqueue", "hugetlbfs",
                                      "configfs", "fusectl",   "autofs",  "binfmt_misc", "efivarfs", "overlay",
                                      "nsfs",   "ramfs",     "rpc_pipefs", "squashfs"};
  const QByteArray type = volume.fileSystemType();
  if (std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes)) return true;
  const QString root = volume.rootPath();
  // A prefix matches only whole path parts: "/dev/shm" counts, "/devices" does not.
  for (const char* system : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"})
    if (root == QLatin1String(system) || root.startsWith(QLatin1String(system) + u'/')) return true;
  return false;
}

QByteArray ConfigHome() {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME/.config.
  if (!config.isEmpty() && config.startsWith('/')) return config;
  return qgetenv("HOME") + "/.config";
}

}  // namespace

std::vector<TPlace> ParseBookmarks(const QByteArray& Text) {
  std::vector<TPlace> places;
  for (const QByteArray& raw : Text.split('\n')) {
    const QByteArray line = raw.trimmed();
    // The label is whatever follows the first space.
    const qsizetype space = line.indexOf(' ');
    const QByteArray uri = space < 0 ? line : line.left(space);
    if (!uri.startsWith("file://")) continue;
    QByteArray rest = uri.mid(7);
    if (rest.startsWith("localhost/")) rest = rest.mid(9);
    if (!rest.startsWith('/')) continue;  // another host's folder
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    // A "%00" escape decodes to a zero byte, which no path may hold.
    if (path.contains('\0')) continue;
    TPlace place;
    place.Path = CleanPath(path.toStdString());
    const QByteArray label = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    place.Label = label.isEmpty() ? ShownName(BaseName(place.Path)) : QString::fromUtf8(label);
    // A label still empty after both fallbacks is shown as "/".
    if (place.Label.isEmpty()) place.Label = QStringLiteral("/");
    places.push_back(std::move(place));
  }
  return places;
}

std::vector<TPlace> UserPlaces() {
  std::vector<TPlace> places;
  // The first place added for a path wins, so the call order below decides which label a shared
  // folder gets.
  const auto add = [&](QString label, const std::string& path) {
    if (path.empty() || !IsFolder(path)) return;
    const std::string clean = CleanPath(path);
    for (const TPlace& p : places)
      if (p.Path == clean) return;
    places.push_back({std::move(label), clean});
  };
  const QByteArray home = qgetenv("HOME");
  // A relative HOME is ignored.
  add(QStringLiteral("Home"), home.startsWith('/') ? home.toStdString() : std::string());
  const struct {
    const char* label;
    QStandardPaths::StandardLocation where;
  } folders[] = {{"Desktop", QStandardPaths::DesktopLocation},
                 {"Documents", QStandardPaths::DocumentsLocation},
                 {"Downloads", QStandardPaths::DownloadLocation}};
  for (const auto& f : folders) add(QString::fromLatin1(f.label), Bytes(QStandardPaths::writableLocation(f.where)));
  add(QStringLiteral("File System"), "/");
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady() || IsPseudo(volume)) continue;
    // Falls back from the volume's name to its root's last part, then to the whole root path.
    const QString name = volume.name().isEmpty() ? QDir(volume.rootPath()).dirName() : volume.name();
    add(name.isEmpty() ? volume.rootPath() : name, Bytes(volume.rootPath()));
  }
  QFile bookmarks(QFile::decodeName(ConfigHome() + "/gtk-3.0/bookmarks"));
  if (bookmarks.open(QIODevice::ReadOnly))
    for (TPlace& place : ParseBookmarks(bookmarks.read(1 << 20))) add(std::move(place.Label), place.Path);
  return places;
}

}  // namespace dbcs
