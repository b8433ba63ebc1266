// Byte columns, byte offsets and display cells are distinct types: one cannot
// be passed or assigned where another is meant, a plain number is taken as
// any of them, and the two steps between columns and offsets are exact.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <type_traits>

#include "EngineTestSupport.h"

namespace dbcs::testing {
namespace {

template <class From, class To>
constexpr bool kConverts = std::is_convertible_v<From, To>;

static_assert(!kConverts<TCells, TByteCol> && !kConverts<TByteCol, TCells>);
static_assert(!kConverts<TByteOffset, TByteCol> && !kConverts<TByteCol, TByteOffset>);
static_assert(!kConverts<TCells, TByteOffset> && !kConverts<TByteOffset, TCells>);
static_assert(kConverts<int, TByteCol> && kConverts<long long, TCells> && kConverts<std::size_t, TByteOffset>);
static_assert(!kConverts<TByteCol, int> && !kConverts<TCells, long long> && !kConverts<TByteOffset, std::size_t>);

// Nor does one stand for a truth value: a column, an offset or a count of
// cells is tested only against a number.
template <class T>
concept TestsAsTruth = requires(T v) {
  v ? 1 : 0;
  !v;
};
TEST(Units, NoneStandsForATruthValue) {
  EXPECT_FALSE(TestsAsTruth<TByteCol>);
  EXPECT_FALSE(TestsAsTruth<TByteOffset>);
  EXPECT_FALSE(TestsAsTruth<TCells>);
}

// The column rules and the caret take only their own unit.
template <class T>
concept TakesCells = requires(const TLineView& line, T v) { OffsetAtCells(line, v); };
template <class T>
concept TakesOffset = requires(const TLineView& line, T v) {
  CellsBefore(line, v);
  IsTrailAt(line, v);
};
template <class T>
concept IsCaretColumn = requires(TTextEditor& ed, T v) { ed.FCaretCol = v; };
template <class T>
concept IsDisplayColumn = requires(TTextEditor& ed, T v) { ed.FDisplayCol = v; };
template <class T>
concept IsPosColumn = requires(T v) { TTextPos{0, v}; };

static_assert(TakesCells<TCells> && !TakesCells<TByteCol> && !TakesCells<TByteOffset>);
static_assert(TakesOffset<TByteOffset> && !TakesOffset<TByteCol> && !TakesOffset<TCells>);
static_assert(IsCaretColumn<TByteCol> && !IsCaretColumn<TCells> && !IsCaretColumn<TByteOffset>);
static_assert(IsDisplayColumn<TCells> && !IsDisplayColumn<TByteCol> && !IsDisplayColumn<TByteOffset>);
static_assert(IsPosColumn<TByteCol> && !IsPosColumn<TCells> && !IsPosColumn<TByteOffset>);

// A position is still two 32-bit integers, row then column.
static_assert(sizeof(TTextPos) == 2 * sizeof(std::int32_t) && std::is_trivially_copyable_v<TTextPos>);

TEST(Units, ColumnsAndOffsetsStepExactlyAcrossTheWholeRange) {
  struct Case {
    std::size_t offset;
    std::int32_t column;
  };
  const Case cases[] = {{0, 1}, {1, 2}, {4095, 4096}, {static_cast<std::size_t>(INT32_MAX) - 1, INT32_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnAt(c.offset), c.column);
    EXPECT_EQ(TByteCol(c.column).Offset(), c.offset);
    EXPECT_EQ(ColumnAt(TByteCol(c.column).Offset()), c.column);
  }
}

// A column outside every line (a peer may set the caret to one) still has an
// offset: the step is defined for every 32-bit column, so it is a constant
// expression for each of them.
template <std::int32_t Col>
concept HasOffset = requires { typename std::integral_constant<std::size_t, TByteCol(Col).Offset().Value()>; };

TEST(Units, EveryColumnHasAnOffset) {
  EXPECT_TRUE(HasOffset<INT32_MIN>);
  EXPECT_TRUE(HasOffset<-1>);
  EXPECT_TRUE(HasOffset<0>);
  EXPECT_TRUE(HasOffset<INT32_MAX>);
}

TEST(Units, ArithmeticStaysWithinItsUnit) {
  TByteCol col = 10;
  EXPECT_EQ(col + 5, 15);
  EXPECT_EQ(col - 9, 1);
  EXPECT_EQ(TByteCol(15) - col, 5);  // a distance is a plain number of bytes
  EXPECT_EQ(TByteCol(3) - TByteCol(7), -4);
  EXPECT_EQ(++col, 11);
  EXPECT_EQ(col--, 11);
  EXPECT_EQ(col, 10);
  EXPECT_LT(TByteCol(2), TByteCol(3));
  EXPECT_LT(TCells(INT32_MAX) + 1, TCells(INT64_MAX));  // cells go past 2^31

  std::ostringstream os;
  os << TByteCol(7) << ' ' << TCells(8) << ' ' << TByteOffset(9);
  EXPECT_EQ(os.str(), "7 8 9");
}

}  // namespace
}  // namespace dbcs::testing
