#include "platform/qt/KeyMap.h"

#include <QGuiApplication>
#include <array>
#include <string>

#include "platform/qt/CodePageText.h"

namespace dbcs {
namespace {

enum class Types : std::uint8_t {
  Text,     // the event's text (space, digits, keys outside the table)
  Letter,   // its text, or letter & 0x1F with Ctrl
  Nothing,  // movement, editing and function keys
  Control,  // a fixed control character
};

// Runs of consecutive Qt keys with consecutive virtual-key codes.
struct KeyRange {
  int First, Last;  // Qt::Key values, inclusive
  std::uint8_t Vk;  // code of First
  Types Kind;
  char Plain = 0;    // Control: the character typed
  char WithCtrl = 0; // Control: the character typed with Ctrl held
};

constexpr std::array<KeyRange, 16> kKeys{{
    {Qt::Key_A, Qt::Key_Z, 'A', Types::Letter},
    {Qt::Key_0, Qt::Key_9, '0', Types::Text},
    {Qt::Key_Space, Qt::Key_Space, VkSpace, Types::Text},
    {Qt::Key_Left, Qt::Key_Down, VkLeft, Types::Nothing},  // Left, Up, Right, Down
    {Qt::Key_Home, Qt::Key_Home, VkHome, Types::Nothing},
    {Qt::Key_End, Qt::Key_End, VkEnd, Types::Nothing},
    {Qt::Key_PageUp, Qt::Key_PageDown, VkPrior, Types::Nothing},
    {Qt::Key_Insert, Qt::Key_Insert, VkInsert, Types::Nothing},
    {Qt::Key_Delete, Qt::Key_Delete, VkDelete, Types::Nothing},
    {Qt::Key_F1, Qt::Key_F12, VkF1, Types::Nothing},
    {Qt::Key_Backspace, Qt::Key_Backspace, VkBack, Types::Control, 8, 8},
    {Qt::Key_Tab, Qt::Key_Tab, VkTab, Types::Control, 9, 9},
    {Qt::Key_Backtab, Qt::Key_Backtab, VkTab, Types::Control, 9, 9},
    {Qt::Key_Return, Qt::Key_Return, VkReturn, Types::Control, 13, 10},
    {Qt::Key_Enter, Qt::Key_Enter, VkReturn, Types::Control, 13, 10},
    {Qt::Key_Escape, Qt::Key_Escape, VkEscape, Types::Control, 27, 27},
}};

// Keys outside the table: code 0 (nothing binds it), typing their text.
constexpr KeyRange kOther{0, 0, 0, Types::Text};

constexpr const KeyRange& Lookup(int key) {
  for (const KeyRange& r : kKeys)
    if (key >= r.First && key <= r.Last) return r;
  return kOther;
}

constexpr std::uint8_t VirtualKey(const KeyRange& range, int key) {
  return &range == &kOther ? 0 : static_cast<std::uint8_t>(range.Vk + (key - range.First));
}

TShiftState ShiftOf(int key, Qt::KeyboardModifiers modifiers) {
  std::uint8_t bits = 0;
  if (modifiers & Qt::ShiftModifier || key == Qt::Key_Backtab) bits |= ssShift;
  if (modifiers & Qt::AltModifier) bits |= ssAlt;
  if (modifiers & Qt::ControlModifier) bits |= ssCtrl;
  return bits;
}

// A control character a platform reports as Ctrl+key's text (Ctrl+[ as Esc).
// Zero and DEL are left out: they would reach the document as '?' and DEL.
bool IsControlText(const QString& text) {
  return text.size() == 1 && text[0].unicode() > 0 && text[0].unicode() < 0x20;
}

std::string CharsOf(const KeyRange& range, int key, TShiftState shift, const QString& text) {
  if (shift.Contains(ssAlt)) return {};
  const bool ctrl = shift.Contains(ssCtrl);
  switch (range.Kind) {
    case Types::Nothing: return {};
    case Types::Control: return std::string(1, ctrl ? range.WithCtrl : range.Plain);
    case Types::Letter:
      if (ctrl) return std::string(1, static_cast<char>(key & 0x1F));
      break;
    case Types::Text: break;
  }
  if (ctrl && !IsControlText(text)) return {};
  return FromUnicode(QString(text).remove(QChar(0)));
}

// The Latin key (Qt::Key_A.., Qt::Key_0..) on a physical key, by X key code:
// the evdev rows of the letter and digit keys, in the order of a US keyboard.
int LatinKeyAt(quint32 scanCode) {
  struct Row {
    quint32 first;  // X key code of the row's first key
    const char* keys;
  };
  static constexpr Row kRows[] = {{10, "1234567890"}, {24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
  for (const Row& row : kRows) {
    const quint32 n = static_cast<quint32>(std::char_traits<char>::length(row.keys));
    if (scanCode >= row.first && scanCode < row.first + n) return row.keys[scanCode - row.first];
  }
  return 0;
}

}  // namespace

TKeyStroke TranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, quint32 scanCode) {
  // A key of another script, on a key that has a Latin letter or digit.
  if (key > 0xFF && key < 0x1000000) {
    if (const int latin = LatinKeyAt(scanCode)) key = latin;
  }
  const KeyRange& range = Lookup(key);
  TKeyStroke stroke;
  stroke.Key = VirtualKey(range, key);
  stroke.Shift = ShiftOf(key, modifiers);
  stroke.Chars = CharsOf(range, key, stroke.Shift, text);
  return stroke;
}

TKeyStroke TranslateKey(const QKeyEvent& event) {
  static const bool xKeyCodes = QGuiApplication::platformName() == QLatin1String("xcb") ||
                                QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  return TranslateKey(event.key(), event.modifiers(), event.text(), xKeyCodes ? event.nativeScanCode() : 0);
}

}  // namespace dbcs
