// Key presses to virtual-key codes, shift states and typed bytes.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "platform/qt/KeyMap.h"

using namespace dbcs;
using namespace dbcs::testing;

namespace {

constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

struct Row {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  std::uint8_t vk;
  std::uint8_t shift;
  std::string bytes;
  int codePage = 932;
};

std::string Describe(const TKeyStroke& k) {
  return "vk " + std::to_string(k.Key) + " shift " + std::to_string(k.Shift.Bits) + " bytes \"" +
         Escaped(k.Chars) + '"';
}

TEST(KeyMap, TranslatesKeysModifiersAndText) {
  const std::vector<Row> rows = {
      // Letters, digits, space: code from the key, bytes from the text.
      {Qt::Key_A, None, "a", 65, 0, "a"},
      {Qt::Key_Z, Shift, "Z", 90, ssShift, "Z"},
      {Qt::Key_0, None, "0", 48, 0, "0"},
      {Qt::Key_9, Shift, "(", 57, ssShift, "("},
      {Qt::Key_Space, None, " ", 32, 0, " "},
      // Ctrl+letter is letter & 0x1F however the platform spells the text.
      {Qt::Key_C, Ctrl, "c", 67, ssCtrl, "\x03"},
      {Qt::Key_C, Ctrl, "\x03", 67, ssCtrl, "\x03"},
      {Qt::Key_C, Ctrl, "", 67, ssCtrl, "\x03"},
      {Qt::Key_V, Ctrl | Shift, "V", 86, ssCtrl | ssShift, "\x16"},
      {Qt::Key_I, Ctrl, "i", 73, ssCtrl, "\t"},
      // Other Ctrl keys type only a control character the platform reports.
      {Qt::Key_BracketLeft, Ctrl, "\x1b", 0, ssCtrl, "\x1b"},
      {Qt::Key_Semicolon, Ctrl, ";", 0, ssCtrl, ""},
      {Qt::Key_1, Ctrl, "1", 49, ssCtrl, ""},
      {Qt::Key_Space, Ctrl, " ", 32, ssCtrl, ""},
      {Qt::Key_2, Ctrl, QString(QChar(0)), 50, ssCtrl, ""},
      {Qt::Key_Question, Ctrl | Shift, "\x7f", 0, ssCtrl | ssShift, ""},
      // Alt types nothing.
      {Qt::Key_A, Alt, "a", 65, ssAlt, ""},
      {Qt::Key_A, Ctrl | Alt, "a", 65, ssCtrl | ssAlt, ""},
      {Qt::Key_Return, Alt, "\r", 13, ssAlt, ""},
      // Keys that type nothing, whatever text comes with them.
      {Qt::Key_Left, None, "", 37, 0, ""},
      {Qt::Key_Up, Shift, "", 38, ssShift, ""},
      {Qt::Key_Right, Ctrl, "", 39, ssCtrl, ""},
      {Qt::Key_Down, None, "", 40, 0, ""},
      {Qt::Key_Home, Ctrl, "", 36, ssCtrl, ""},
      {Qt::Key_End, Shift | Ctrl, "", 35, ssShift | ssCtrl, ""},
      {Qt::Key_PageUp, None, "", 33, 0, ""},
      {Qt::Key_PageDown, None, "", 34, 0, ""},
      {Qt::Key_Delete, None, "\x7f", 46, 0, ""},
      {Qt::Key_Insert, None, "", 45, 0, ""},
      {Qt::Key_F1, None, "", 112, 0, ""},
      {Qt::Key_F10, None, "", 121, 0, ""},
      {Qt::Key_F12, Shift, "", 123, ssShift, ""},
      // Control keys: their character from the key, not the text.
      {Qt::Key_Backspace, None, "\b", 8, 0, "\b"},
      {Qt::Key_Backspace, Ctrl, "\x7f", 8, ssCtrl, "\b"},
      {Qt::Key_Tab, None, "\t", 9, 0, "\t"},
      {Qt::Key_Backtab, None, "", 9, ssShift, "\t"},
      {Qt::Key_Backtab, Shift, "\t", 9, ssShift, "\t"},
      {Qt::Key_Return, None, "\r", 13, 0, "\r"},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", 13, 0, "\r"},
      {Qt::Key_Return, Ctrl, "\r", 13, ssCtrl, "\n"},
      {Qt::Key_Escape, None, "\x1b", 27, 0, "\x1b"},
      {Qt::Key_Escape, None, "", 27, 0, "\x1b"},
      // Keys outside the table: code 0, their text in the code page.
      {Qt::Key_Comma, None, ",", 0, 0, ","},
      {Qt::Key_Shift, Shift, "", 0, ssShift, ""},
      {0, None, QString::fromUtf8("あ"), 0, 0, "\x82\xa0"},
      {0, None, QString::fromUtf8("日本"), 0, 0, "\x93\xfa\x96\x7b"},
      {Qt::Key_Eacute, None, QString::fromUtf8("é"), 0, 0, "?"},
      {Qt::Key_Eacute, None, QString::fromUtf8("é"), 0, 0, "\xe9", 1252},
  };
  for (const Row& r : rows) {
    CodePageScope cp(r.codePage);
    const TKeyStroke got = TranslateKey(r.key, r.modifiers, r.text);
    TKeyStroke want;
    want.Key = r.vk;
    want.Shift = r.shift;
    want.Chars = r.bytes;
    EXPECT_EQ(Describe(got), Describe(want))
        << "key 0x" << std::hex << r.key << " modifiers 0x" << r.modifiers.toInt() << " text \""
        << Escaped(r.text.toStdString()) << '"';
  }
}

// Cyrillic and Greek layouts: the code of the Latin key in the same place, the
// text of the active layout.
TEST(KeyMap, KeysOfOtherScriptsHaveTheCodeOfTheLatinKeyInTheirPlace) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // UTF-8
    quint32 scanCode;
    TKeyStroke want;
    int codePage;
  } cases[] = {
      {0x421, Ctrl, "\xd1\x81", 54, {67, ssCtrl, "\x03"}, 1251},            // С on C: Ctrl+C
      {0x41C, Ctrl, "\xd0\xbc", 55, {86, ssCtrl, "\x16"}, 1251},            // М on V: Ctrl+V
      {0x427, Ctrl, "\xd1\x87", 53, {88, ssCtrl, "\x18"}, 1251},            // Ч on X: Ctrl+X
      {0x42F, Ctrl, "\xd1\x8f", 52, {90, ssCtrl, "\x1a"}, 1251},            // Я on Z: Ctrl+Z
      {0x41D, Ctrl, "\xd0\xbd", 29, {89, ssCtrl, "\x19"}, 1251},            // Н on Y: Ctrl+Y
      {0x421, None, "\xd1\x81", 54, {67, 0, "\xf1"}, 1251},                 // typing stays Cyrillic
      {0x3A8, Ctrl, "\xcf\x88", 54, {67, ssCtrl, "\x03"}, 1253},            // Ψ on C: Ctrl+C
      {0x3A9, Shift, "\xce\xa9", 55, {86, ssShift, "\xd9"}, 1253},          // Ω on V
      {0x421, Ctrl, "\xd1\x81", 0, {0, ssCtrl, ""}, 1251},                   // no scan code known
      {0x421, None, "\xd1\x81", 65, {0, 0, "\xf1"}, 1251},                  // not on a letter key
      {Qt::Key_Q, Ctrl, "q", 38, {81, ssCtrl, "\x11"}, 1252},                 // Latin keys as they are (AZERTY)
  };
  for (const Case& c : cases) {
    CodePageScope cp(c.codePage);
    const TKeyStroke got = TranslateKey(c.key, c.modifiers, QString::fromUtf8(c.text), c.scanCode);
    EXPECT_EQ(Describe(got), Describe(c.want)) << "key 0x" << std::hex << c.key << " scan code " << std::dec << c.scanCode;
  }
}

TEST(KeyMap, ReadsTheEvent) {
  CodePageScope cp(932);
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_X, Ctrl | Shift, "X");
  const TKeyStroke k = TranslateKey(event);
  EXPECT_EQ(Describe(k), Describe(TKeyStroke{88, ssCtrl | ssShift, "\x18"}));
}

}  // namespace
