// The three units a place in a line is counted in, as distinct types, so that
// one cannot be passed where another is meant:
//   TByteCol     a 1-based byte column: the position just before byte Col - 1
//                (0-based) of the line; what TTextPos and the caret hold.
//   TByteOffset  a 0-based byte offset into a line; what the column rules and
//                the line store take.
//   TCells       display cells: a TAB takes TabWidth of them, every other byte
//                one; what the display column counts.
// A plain number becomes any of them without asking (literals, lengths); a
// unit becomes a number, or another unit, only when asked: Value(), a cast,
// or the two named steps between columns and offsets (Offset(), ColumnAt).
// Within one unit, positions move by plain numbers and compare as numbers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <type_traits>
#include <utility>

namespace dbcs {

// The arithmetic every unit shares: compare, move by a plain number, and
// the distance between two values of the unit as a plain number.
template <class Unit, class Rep, class Step>
class TUnitOf {
 public:
  constexpr TUnitOf() = default;
  constexpr TUnitOf(Rep V) : v_(V) {}  // NOLINT: a plain number is taken as this unit
  constexpr Rep Value() const { return v_; }
  // A cast gives the number as any arithmetic type (for printing and tests)
  // but bool, which `if` and `!` would take without asking.
  template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
  constexpr explicit operator T() const {
    return static_cast<T>(v_);
  }

  friend constexpr bool operator==(Unit a, Unit b) { return a.v_ == b.v_; }
  friend constexpr auto operator<=>(Unit a, Unit b) { return a.v_ <=> b.v_; }
  friend constexpr Unit operator+(Unit a, Step n) { return Unit(static_cast<Rep>(a.v_ + n)); }
  friend constexpr Unit operator-(Unit a, Step n) { return Unit(static_cast<Rep>(a.v_ - n)); }
  friend constexpr Step operator-(Unit a, Unit b) { return static_cast<Step>(a.v_) - static_cast<Step>(b.v_); }
  constexpr Unit& operator+=(Step n) { return Self() = Self() + n; }
  constexpr Unit& operator-=(Step n) { return Self() = Self() - n; }
  constexpr Unit& operator++() { return *this += 1; }
  constexpr Unit& operator--() { return *this -= 1; }
  constexpr Unit operator++(int) { return std::exchange(Self(), Self() + 1); }
  constexpr Unit operator--(int) { return std::exchange(Self(), Self() - 1); }
  friend std::ostream& operator<<(std::ostream& os, Unit u) { return os << u.v_; }

 private:
  constexpr Unit& Self() { return static_cast<Unit&>(*this); }
  Rep v_ = 0;
};

class TByteOffset : public TUnitOf<TByteOffset, std::size_t, long long> {
 public:
  using TUnitOf::TUnitOf;
};

class TByteCol : public TUnitOf<TByteCol, std::int32_t, long long> {
 public:
  using TUnitOf::TUnitOf;
  // The offset of the byte this column lies before; the column is at least 1
  // (a column below 1 gives an offset past every line, computed without overflow).
  constexpr TByteOffset Offset() const { return static_cast<std::size_t>(static_cast<long long>(Value()) - 1); }
};

class TCells : public TUnitOf<TCells, std::int64_t, long long> {
 public:
  using TUnitOf::TUnitOf;
};

// The column that lies before byte At. A line is shorter than INT32_MAX bytes,
// so every offset in one has a column.
constexpr TByteCol ColumnAt(TByteOffset At) { return static_cast<std::int32_t>(At.Value() + 1); }

}  // namespace dbcs
