// Helpers for the Qt input and clipboard tests.
#pragma once

#include <QString>
#include <ostream>
#include <string>
#include <string_view>

#include "CodePageScope.h"

namespace dbcs::testing {

// Bytes as escaped text, so a failed comparison shows what differs.
inline std::string Escaped(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace dbcs::testing

// Lets GoogleTest print QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"';
  for (QChar c : s) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      *os << static_cast<char>(c.unicode());
    } else {
      *os << "\\u" << QString::number(c.unicode(), 16).rightJustified(4, '0').toStdString();
    }
  }
  *os << '"';
}
QT_END_NAMESPACE
