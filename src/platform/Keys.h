// The keyboard as the engine sees it, shared by the engine, the window and the
// tests: the modifiers held, and the virtual-key codes of keys. A key's code
// does not depend on the keyboard layout; letters and digits are their
// upper-case ASCII codes ('A' to 'Z', '0' to '9').
#pragma once

#include <cstdint>

namespace dbcs {

enum TShiftFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
struct TShiftState {
  std::uint8_t Bits = 0;
  constexpr TShiftState() = default;
  constexpr TShiftState(std::uint8_t bits) : Bits(bits) {}  // NOLINT: flags convert
  constexpr bool Contains(TShiftFlag f) const { return (Bits & f) != 0; }
};

enum Vk : std::uint8_t {
  VkBack = 8,
  VkTab = 9,
  VkReturn = 13,
  VkShift = 16,
  VkControl = 17,
  VkMenu = 18,  // Alt
  VkEscape = 27,
  VkSpace = 32,
  VkPrior = 33,  // Page Up
  VkNext = 34,   // Page Down
  VkEnd = 35,
  VkHome = 36,
  VkLeft = 37,
  VkUp = 38,
  VkRight = 39,
  VkDown = 40,
  VkInsert = 45,
  VkDelete = 46,
  VkF1 = 112,  // F1 to F12 follow
};

}  // namespace dbcs
