// Conversion between the active code page's bytes and Qt's Unicode text, for
// drawing, typing and the clipboard. Only copies are converted: the document's
// bytes never change. Every function is linear in the length; the conversion
// tables and iconv handles are set up once per code page.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace dbcs {

// The bytes as Unicode. Characters are split by the engine's double-byte rule:
// a lead byte and the byte after it (unless that is a zero byte or missing) form
// one character. A character that does not decode gives one U+FFFD; the split
// never lets it swallow a later character.
QString ToUnicode(std::string_view Bytes);
// The same in a given code page.
QString ToUnicode(std::string_view Bytes, const CodePageInfo& CodePage);

// The same, for drawing: control characters become U+FFFD too, so that every
// byte shows as a glyph.
QString DisplayText(std::string_view Bytes);

// The text as code-page bytes, a double-byte character lead byte first. A
// character with no code-page form, an unpaired surrogate and U+0000 each
// become one '?'; the result never holds a zero byte.
std::string FromUnicode(QStringView Text);

}  // namespace dbcs
