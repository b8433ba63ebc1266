/*
 * Reads a folder with readdir and keeps each entry's raw name bytes, whether it leads to a folder,
 * and a readable rendering. Valid UTF-8 is shown as itself; other names are decoded in the active
 * code page, and unprintable pieces become \xHH escapes. Once the whole folder is read, colliding
 * renderings are replaced by full escapes until all are distinct. The path helpers work lexically;
 * FolderOf, IsFolder and CurrentFolder ask the kernel.
 */
#include "platform/qt/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHash>
#include <QList>
#include <cerrno>
#include <cstdlib>

#include "platform/qt/CodePageText.h"

namespace dbcs {

namespace {

// Characters shown as themselves; controls, format characters (such as
// direction overrides), line breaks and user-defined characters, which no face
// draws apart, would hide what the name is.
bool Printable(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return false;
    default:
      return c != 0xFFFD;  // what a character that does not decode becomes
  }
}

bool Printable(const QString& text) {
  if (text.isEmpty()) return false;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = p + text.size();
  while (p < end) {
    char32_t c = *p++;
    // A surrogate pair is judged as the one character it forms; an unpaired surrogate is
    // Other_Surrogate and fails.
    if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) c = QChar::surrogateToUcs4(char16_t(c), *p++);
    if (!Printable(c)) return false;
  }
  return true;
}

// The length of the valid UTF-8 sequence at p, with n bytes left, and its
// code point; 0 when none starts there (overlong forms and surrogates included).
int Utf8Sequence(const unsigned char* p, size_t n, char32_t& c) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    c = b;
    return 1;
  }
  int length;
  char32_t least;
  // The lead byte's high bits give the length, its low bits start the code point, and least is the
  // smallest value that needs that length. Bytes 0x80-0xBF and 0xF8-0xFF start nothing.
  if ((b & 0xE0) == 0xC0) {
    length = 2, c = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, c = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, c = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (n < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = c << 6 | (p[i] & 0x3F);
  }
  // C0 80 decodes to 0, below 0x80, so this overlong NUL is rejected; ED A0 80 gives 0xD800, a
  // surrogate, and is rejected too.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(std::string_view name) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  char32_t c;
  for (size_t i = 0; i < name.size();) {
    const int length = Utf8Sequence(p + i, name.size() - i, c);
    if (!length) return false;
    i += static_cast<size_t>(length);
  }
  return true;
}

void AppendEscapes(QString& out, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    const char escape[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    out += QLatin1StringView(escape, 4);
  }
}

struct Rendering {
  QString text;
  bool exact;  // valid UTF-8 shown as itself, nothing escaped
};

Rendering Render(std::string_view name) {
  Rendering r{QString(), true};
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const size_t n = name.size();
  if (IsUtf8(name)) {
    r.text.reserve(static_cast<qsizetype>(n));
    char32_t c = 0;
    for (size_t i = 0; i < n;) {
      const auto length = static_cast<size_t>(Utf8Sequence(p + i, n - i, c));
      if (Printable(c)) {
        r.text += QChar::fromUcs4(c);
      } else {
        AppendEscapes(r.text, name.substr(i, length));
        r.exact = false;
      }
      i += length;
    }
    return r;
  }
  // A name that is not UTF-8 is never exact, even when it decodes cleanly, so in a collision its
  // rendering gives way first.
  r.exact = false;
  const CodePageInfo& page = ActiveCodePage();
  r.text = ToUnicode(name, page);
  // The whole-name decoding is kept only if every character is printable; otherwise each character
  // is redone alone, so one bad byte does not spoil the rest.
  if (Printable(r.text)) return r;
  // Character by character, by the code page's lead bytes: what decodes as
  // itself, the rest as escapes.
  r.text.clear();
  for (size_t i = 0; i < n;) {
    // A final lead byte stands alone. ToUnicode makes it U+FFFD, as it does an undecodable pair,
    // and Printable rejects that, so those bytes are escaped.
    const size_t length = page.Lead[p[i]] && i + 1 < n ? 2 : 1;
    const std::string_view character = name.substr(i, length);
    const QString decoded = ToUnicode(character, page);
    if (Printable(decoded))
      r.text += decoded;
    else
      AppendEscapes(r.text, character);
    i += length;
  }
  return r;
}

// Gives every entry a rendering no other entry of the listing has. Names that
// render alike are escaped in full, which no two names share; a name that is
// UTF-8 shown as itself keeps its text while another can give way.
void MakeShownUnique(std::vector<TFolderEntry>& entries, const std::vector<bool>& exact) {
  std::vector<bool> escaped(entries.size(), false);
  // The loop repeats because an escape can collide again. Take the UTF-8 name "\xE9" (four ASCII
  // characters) and the single byte 0xE9. Both render as \xE9. The byte escapes to \xE9 again, so
  // on the next pass nothing is inexact, and the other name gets "\\xE9".
  for (bool changed = true; changed;) {
    changed = false;
    QHash<QString, QList<qsizetype>> alike;
    alike.reserve(static_cast<qsizetype>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) alike[entries[i].Shown].append(static_cast<qsizetype>(i));
    for (const QList<qsizetype>& group : std::as_const(alike)) {
      if (group.size() < 2) continue;
      bool inexact = false;
      for (qsizetype i : group) inexact |= !escaped[i] && !exact[i];
      for (qsizetype i : group) {
        // Escaped members are skipped. EscapedName is one-to-one over byte strings, so escaped
        // renderings never match each other, and each entry is escaped at most once, which ends
        // the loop.
        if (escaped[i] || (inexact && exact[i])) continue;
        entries[i].Shown = EscapedName(entries[i].Name);
        escaped[i] = true;
        changed = true;
      }
    }
  }
}

}  // namespace

QString ShownName(std::string_view Name) { return Render(Name).text; }

QString EscapedName(std::string_view Name) {
  QString out;
  out.reserve(static_cast<qsizetype>(Name.size()));
  // Bytes from 0x80 up fail the range test whether char is signed or not, so they are escaped. The
  // doubled backslash keeps the literal "\x41" apart from the byte 0x41.
  for (char c : Name) {
    if (c == '\\')
      out += QLatin1StringView("\\\\");
    else if (c >= 0x20 && c < 0x7F)
      out += QLatin1Char(c);
    else
      AppendEscapes(out, std::string_view(&c, 1));
  }
  return out;
}

const TFolderEntry* TFolderListing::Named(std::string_view Name) const {
  for (const TFolderEntry& e : Entries)
    if (e.Name == Name) return &e;
  return nullptr;
}

const TFolderEntry* TFolderListing::ShownAs(const QString& Text) const {
  for (const TFolderEntry& e : Entries)
    if (e.Shown == Text) return &e;
  return nullptr;
}

TFolderListing ListFolder(const std::string& Path) {
  TFolderListing listing;
  DIR* folder = opendir(Path.c_str());  // a directory only: never waits on a FIFO
  if (!folder) {
    listing.Error = errno;
    return listing;
  }
  const int fd = dirfd(folder);
  std::vector<bool> exact;
  for (;;) {
    // readdir returns null both at the end and on failure; errno is cleared first so a normal end
    // leaves Error at 0.
    errno = 0;
    const dirent* e = readdir(folder);
    if (!e) {
      listing.Error = errno;
      break;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    bool isFolder = e->d_type == DT_DIR;
    // Some file systems leave d_type unknown. fstatat with flags 0 follows links relative to the
    // open folder, and a broken link counts as no folder.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    Rendering r = Render(name);
    listing.Entries.push_back({std::string(name), isFolder, std::move(r.text)});
    exact.push_back(r.exact);
  }
  closedir(folder);
  MakeShownUnique(listing.Entries, exact);
  return listing;
}

std::string JoinPath(const std::string& Folder, std::string_view Name) {
  std::string path = Folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += Name;
  return path;
}

// Works only on the text: "a/./b//../c" becomes "/a/c", and ".." at the root stays there, so "/.."
// gives "/".
std::string CleanPath(std::string_view Path) {
  std::vector<std::string_view> names;
  while (!Path.empty()) {
    const size_t slash = Path.find('/');
    const std::string_view name = Path.substr(0, slash);
    Path.remove_prefix(slash == std::string_view::npos ? Path.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string clean;
  for (std::string_view name : names) clean.append("/").append(name);
  return clean.empty() ? "/" : clean;
}

std::string ParentPath(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(Path.substr(0, slash));
}

std::string_view BaseName(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

bool IsFolder(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// If /l links to /x/y, "/l/.." cleans to "/", a folder, and is returned as cd would. "/l/../z"
// cleans to "/z", which is no folder, while the kernel reaches /x/z, so realpath's "/x/z" is
// returned.
std::string FolderOf(const std::string& Path) {
  const std::string clean = CleanPath(Path);
  if (IsFolder(clean) || !IsFolder(Path)) return clean;
  char* real = realpath(Path.c_str(), nullptr);
  if (!real) return clean;
  std::string resolved(real);
  free(real);
  return resolved;
}

std::string CurrentFolder() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return "/";
  std::string path(cwd);
  free(cwd);
  return path.empty() || path[0] != '/' ? "/" : path;  // "(unreachable)/…" when outside the root
}

}  // namespace dbcs
