/*
 * Gives the running executable's path through the /proc/self/exe link, and replaces a file name's
 * extension.
 */
#include "platform/System.h"

#include <unistd.h>

#include <climits>

namespace dbcs {

std::string ParamStr0() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
  size_t slash = fileName.rfind('/');
  size_t dot = fileName.rfind('.');
  // A dot inside a folder name is no extension: "a.d/f" with ".txt" becomes "a.d/f.txt".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return fileName + ext;
  return fileName.substr(0, dot) + ext;
}

}  // namespace dbcs
