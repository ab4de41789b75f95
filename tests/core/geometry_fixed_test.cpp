// Fixed-point operations and the lookup tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "geometry/fixed.h"
#include "geometry/tables.h"

namespace {

// Pins the raw results of 16.16 arithmetic, where 65536 stands for 1.0, and the contents of the
// row and trig tables. Results are compared as exact integers, because rounding, truncation and
// flooring differ only in the last unit. The table tests run the init function first, then check
// chosen rows, compare each entry with a direct calculation and test relations between entries.
struct BinaryCase {
  int32_t a, b, expected;
};

// Halves go toward positive infinity on both sides of zero, the same as adding 32768 before
// flooring: (-3 * 32768 + 32768) / 65536 is exactly -1.
TEST(FixedMul, RoundsToNearestWithHalvesUpward) {
  const BinaryCase cases[] = {
      {65536, 65536, 65536},
      {1, 32768, 1},    // 0.5 result units rounds up
      {-1, 32768, 0},   // -0.5 rounds up to 0
      {3, 32768, 2},    // 1.5 gives 2
      {-3, 32768, -1},  // -1.5 gives -1
      {-37837, -37837, 21845},
      {65536, -65536, -65536},
      {-65536, -46340, 46340},
      {1, 1, 0},
      {-1, -1, 0},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(fixed_mul(c.a, c.b), c.expected) << c.a << " * " << c.b;
  }
}

TEST(FixedMul, KeepsTheLowWordOfAnOutOfRangeProduct) {
  // 32768.0 * 2.0 is 2^31 raw: one past the largest value, so it wraps negative.
  EXPECT_EQ(fixed_mul(INT32_MIN, -65536), INT32_MIN);
  // Two positive factors, 16384.0 and 2.0, reach the same 2^31 raw and wrap the same way.
  EXPECT_EQ(fixed_mul(0x40000000, 2 * 65536), INT32_MIN);
  // (2^31 - 1)^2 / 65536 rounds to 2^46 - 2^16, whose low word is -65536.
  EXPECT_EQ(fixed_mul(INT32_MAX, INT32_MAX), -65536);
}

TEST(FixedMul, WholeMultipliersAreExact) {
  // 256.0 and 64.0 scale the projection and the shade; neither may round.
  const int32_t samples[] = {0, 1, -1, 2, -2, 255, -255, 256, -257, 65535, -65536, 8388607, -8388608};
  // q * 2^24 / 2^16 leaves no fraction to round. The samples stop at 8388607 and -8388608 so that
  // 256 * q itself still fits 32 bits.
  for (int32_t q : samples) EXPECT_EQ(fixed_mul(q, 16777216), 256 * q) << q;
  for (int32_t d : {0, 1, -1, 1023, -1024, 65535, -65537, 33554431, -33554432}) {
    EXPECT_EQ(fixed_mul(d, 4194304), 64 * d) << d;
  }
}

TEST(FixedDiv, TruncatesTowardZero) {
  const BinaryCase cases[] = {
      {65536, -67108864, -64},
      {6553600, -67108864, -6400},
      {-65536, 196608, -21845},  // -21845.33, not -21846
      {65536, 196608, 21845},
      {-65536, -196608, 21845},
      {0, -67108864, 0},
      {1, 3, 21845},  // the scale cancels: plain integers work as well
      {196608, 65536, 196608},
  };
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(fixed_div(c.a, c.b), c.expected) << c.a << " / " << c.b;
  }
}

// Negative fractions go down: raw -16384 is -0.25 and belongs to whole unit -1, where a plain
// division by 65536 would give 0.
TEST(FixedWholePart, IsTheFloor) {
  const struct {
    int32_t raw, whole;
  } cases[] = {
      {-1, -1}, {65535, 0}, {-65536, -1}, {-65537, -2}, {65536, 1},
      {114688, 1}, {-16384, -1}, {0, 0}, {INT32_MAX, 32767}, {INT32_MIN, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_part(c.raw), c.whole) << c.raw;
}

TEST(FixedWrapping, SumsWrapAsThirtyTwoBitRegisters) {
  EXPECT_EQ(wrapping_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(wrapping_sub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(wrapping_add(-5, 3), -2);
  EXPECT_EQ(wrapping_sub(-5, 3), -8);
  EXPECT_EQ(fixed_from_whole(-1024), -67108864);
  EXPECT_EQ(fixed_from_whole(32767), 2147418112);
  EXPECT_EQ(fixed_from_whole(-32768), INT32_MIN);
  EXPECT_EQ(fixed_from_whole(32768), INT32_MIN);  // wraps
}

TEST(RowOffsets, StepByOneRowOfPixels) {
  init_row_offsets();
  EXPECT_EQ(row_offset[0], 0);
  EXPECT_EQ(row_offset[199], 63680);
  for (int32_t y = 0; y < 200; ++y) EXPECT_EQ(row_offset[y], 320 * y) << y;
}

// The tables are built once for the suite. The tests only read them, so they can run in any order.
class TrigTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_trig_tables(); }
};

TEST_F(TrigTables, TellingRows) {
  const struct {
    int32_t i, cosine, sine;
  } rows[] = {
      {0, 65536, 0},         {1, 65534, 402},         {2, 65531, 804},      {85, 56822, 32651},
      {128, 46340, 46340},   {170, 32999, 56621},     {256, 0, 65536},      {341, -32651, 56822},
      {384, -46340, 46340},  {512, -65536, 0},        {640, -46340, -46340}, {768, 0, -65536},
      {896, 46340, -46340},  {1023, 65534, -402},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cos_table[row.i], row.cosine) << row.i;
    EXPECT_EQ(sin_table[row.i], row.sine) << row.i;
  }
}

// The short pi of the tables moves no entry away from the full-precision value.
TEST_F(TrigTables, EveryEntryMatchesTheTruncatedFullPrecisionValue) {
  for (int32_t i = 0; i < 1024; ++i) {
    const double theta = 2.0 * std::numbers::pi * i / 1024.0;
    // Truncation makes exact equality possible: at i = 256 the library cosine is about 6e-17
    // rather than 0, and truncating removes it.
    EXPECT_EQ(cos_table[i], static_cast<int32_t>(std::trunc(65536.0 * std::cos(theta)))) << i;
    EXPECT_EQ(sin_table[i], static_cast<int32_t>(std::trunc(65536.0 * std::sin(theta)))) << i;
  }
}

TEST_F(TrigTables, QuarterTurnsAreExact) {
  const int32_t quarter[] = {0, 256, 512, 768};
  const int32_t cosines[] = {65536, 0, -65536, 0};
  const int32_t sines[] = {0, 65536, 0, -65536};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(cos_table[quarter[k]], cosines[k]) << quarter[k];
    EXPECT_EQ(sin_table[quarter[k]], sines[k]) << quarter[k];
  }
}

TEST_F(TrigTables, SymmetriesHoldForEveryEntry) {
  // C++ keeps the sign of a remainder, so 1024 is added before the second one: 512 - 1023 is -511,
  // which reads entry 513.
  auto at = [](const Fixed* table, int32_t i) { return table[((i % 1024) + 1024) % 1024]; };
  for (int32_t i = 0; i < 1024; ++i) {
    EXPECT_EQ(at(cos_table, i), at(cos_table, 1024 - i)) << i;
    // This needs truncation toward zero: 402.12 and -402.12 become 402 and -402, where flooring
    // the second would give -403.
    EXPECT_EQ(at(sin_table, i), -at(sin_table, 1024 - i)) << i;
    EXPECT_EQ(at(cos_table, 512 - i), -at(cos_table, i)) << i;
    EXPECT_EQ(at(sin_table, i), at(cos_table, i + 768)) << i;
  }
}

TEST_F(TrigTables, TruncationNeverLengthensAPair) {
  int64_t smallest = INT64_MAX;
  int64_t cos_magnitudes = 0;
  int64_t sin_magnitudes = 0;
  for (int32_t i = 0; i < 1024; ++i) {
    const int64_t c = cos_table[i];
    const int64_t s = sin_table[i];
    // The squares need 64 bits, since 65536 * 65536 is 2^32. Quarter turns reach the bound
    // exactly.
    EXPECT_LE(c * c + s * s, int64_t{65536} * 65536) << i;
    if (c * c + s * s < smallest) smallest = c * c + s * s;
    cos_magnitudes += c < 0 ? -c : c;
    sin_magnitudes += s < 0 ? -s : s;
  }
  EXPECT_EQ(smallest, 4294791200);
  // The totals catch a single magnitude that is off by one. They are equal because the sines are
  // the cosines shifted by a quarter turn.
  EXPECT_EQ(cos_magnitudes, 42722232);
  EXPECT_EQ(sin_magnitudes, 42722232);
}

}  // namespace
