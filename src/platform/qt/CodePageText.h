// Conversion between the active code page's bytes and Qt's Unicode text, for
// drawing, typing and the clipboard. Only copies are converted: the document's
// bytes never change. Every function is linear in the length; the conversion
// tables and iconv handles are set up once per code page.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace dbcs {

constexpr char16_t kUndecodableCharacterMark = 0x3013;  // 〓

// The bytes as Unicode. Characters are split by the engine's double-byte rule:
// a lead byte and the byte after it (unless that is a zero byte or missing) form
// one character. A character that does not decode gives one U+FFFD; the split
// never lets it swallow a later character.
QString ToUnicode(std::string_view Bytes);
// The same in a given code page.
QString ToUnicode(std::string_view Bytes, const CodePageInfo& CodePage);

// The same, for drawing, one cell per byte, with glyphs every window face has:
// a single byte that is no printable character (undefined, a C0 or C1 control,
// a format mark, a lone lead byte) shows as one half-width mark, a double-byte character that does not decode
// as the full-width geta mark (U+FFFD is in none of the faces, and a face the
// locale picks would draw it at its own width).
QString DisplayText(std::string_view Bytes);
// DisplayText with each TAB kept as a TAB, for text that is read out rather
// than drawn (the view draws a TAB as spaces): still one character per cell
// the view gives a character, so offsets count characters alike.
QString ReadableText(std::string_view Bytes);
// The half-width mark of the code page in force: one that none of its
// characters decodes to.
QChar UndecodableByteMark();

// The text as code-page bytes, a double-byte character lead byte first. A
// character with no code-page form, an unpaired surrogate and U+0000 each
// become one '?'; the result never holds a zero byte.
std::string FromUnicode(QStringView Text);
// The same where every character has a code-page form; otherwise nothing,
// and Missing (when given) gets the first character that has none (a
// character beyond the BMP whole). U+0000 has no form.
std::optional<std::string> FromUnicodeExactly(QStringView Text, QString* Missing = nullptr);

}  // namespace dbcs
