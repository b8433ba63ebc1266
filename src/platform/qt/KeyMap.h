// Translates a Qt key press into what the engine's keyboard entry points take:
// the key-down's virtual-key code and shift state, and the character bytes the
// keystroke types. Pure: it reads only the event's key, modifiers and text (and
// the code page in force, to encode the text).
#pragma once

#include <QKeyEvent>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/Keys.h"

namespace dbcs {

struct TKeyStroke {
  std::uint8_t Key = 0;  // virtual-key code; 0 for keys the key table never binds
  TShiftState Shift;     // ssShift, ssAlt, ssCtrl as held at the keystroke
  std::string Chars;     // typed bytes, one character event each, lead byte first
};

// Control characters come from the key and the modifiers, never from the text,
// whose form differs between platforms (Ctrl+C arrives as "c" or as byte 3):
// Backspace 8, Tab and Backtab 9, Enter 13 (10 with Ctrl), Esc 27, Ctrl+letter
// the letter & 0x1F. Movement, editing and function keys type nothing, nor does
// any keystroke with Alt held, nor Ctrl with anything else but a control
// character as its text. Everything else types its text in the code page.
//
// A letter or digit key of a layout that is not Latin (Cyrillic, Greek) has the
// code of the Latin letter or digit on the same physical key, found from the
// keyboard's scan code (`scanCode`, the X key code: evdev code + 8; 0 when
// unknown), so that Ctrl+C and the rest work on every layout; its typed text
// stays that of the active layout.
TKeyStroke TranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                        quint32 scanCode = 0);
// The event's scan code is used where it is an X key code (X11 and Wayland).
TKeyStroke TranslateKey(const QKeyEvent& event);

}  // namespace dbcs
