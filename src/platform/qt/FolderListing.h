// A folder's entries as the exact bytes of their names, whatever encoding the
// names are in, each with a readable rendering for the open dialog: UTF-8 as
// text, other names decoded in the code page in force, and bytes that are no
// character (or a control character) as \xHH escapes. Within one listing no
// two entries are rendered alike, so a rendering names one file.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace dbcs {

struct TFolderEntry {
  std::string Name;     // the name's bytes; never "." or ".."
  bool Folder = false;  // a folder, or a link to one
  QString Shown;        // readable, unique within its listing
};

struct TFolderListing {
  std::vector<TFolderEntry> Entries;  // in the order the folder gives them
  int Error = 0;                      // errno when the folder could not be read

  const TFolderEntry* Named(std::string_view Name) const;
  const TFolderEntry* ShownAs(const QString& Text) const;
};

// Reads the folder at Path (bytes). Never opens an entry: links are followed
// only by stat, to know whether they lead to a folder.
TFolderListing ListFolder(const std::string& Path);

// A name's rendering on its own: UTF-8, else the code page, with escapes.
QString ShownName(std::string_view Name);
// The rendering no two names share: printable ASCII as itself, a backslash
// doubled, every other byte as \xHH.
QString EscapedName(std::string_view Name);

// Paths as bytes, with '/' between names.
std::string JoinPath(const std::string& Folder, std::string_view Name);
// Absolute Path without empty, "." and ".." names, the last taken lexically.
std::string CleanPath(std::string_view Path);
// The folder Path names: taken by name as a shell's cd takes it, unless that
// is no folder while the kernel's reading is (a ".." after a link to a folder
// elsewhere); then the kernel's.
std::string FolderOf(const std::string& Path);
std::string ParentPath(std::string_view Path);   // of a clean path; "/" for "/"
std::string_view BaseName(std::string_view Path);  // after the last '/'
std::string CurrentFolder();                     // the process's, or "/"
bool IsFolder(const std::string& Path);          // a folder, or a link to one

}  // namespace dbcs
