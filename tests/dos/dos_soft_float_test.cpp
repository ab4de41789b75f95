// The DOS program's floating point on the integer unit, natively against this
// processor's IEEE double arithmetic (SSE2), and its sine, cosine and root against
// the C library's where the set-up uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dos/soft_float.h"
#include "dos/soft_math.h"

namespace {

uint64_t bits(double value) {
  uint64_t b;
  std::memcpy(&b, &value, 8);
  return b;
}
double value(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}

// Every NaN is as good as another: the program never looks at a NaN's bits.
void expect_same(uint64_t soft, double hardware, const char* what, uint64_t a, uint64_t b) {
  if (std::isnan(hardware)) {
    EXPECT_TRUE(std::isnan(value(soft))) << what << " " << std::hex << a << " " << b;
  } else {
    EXPECT_EQ(soft, bits(hardware)) << what << " " << std::hex << a << " " << b;
  }
}

int32_t hardware_to_int32(double x) {
  if (std::isnan(x) || x >= 2147483648.0 || x < -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

void check_pair(uint64_t a, uint64_t b) {
  const double x = value(a), y = value(b);
  expect_same(soft_add(a, b), x + y, "add", a, b);
  expect_same(soft_subtract(a, b), x - y, "subtract", a, b);
  expect_same(soft_multiply(a, b), x * y, "multiply", a, b);
  expect_same(soft_divide(a, b), x / y, "divide", a, b);
  expect_same(soft_square_root(a), std::sqrt(x), "square root", a, b);
  EXPECT_EQ(soft_to_int32(a), hardware_to_int32(x)) << std::hex << a;
  const int32_t order = std::isnan(x) || std::isnan(y) ? 2 : x < y ? -1 : x > y ? 1 : 0;
  EXPECT_EQ(soft_compare(a, b), order) << std::hex << a << " " << b;
}

TEST(SoftFloat, EdgeValuesGiveTheHardwaresResults) {
  const std::vector<double> edges = {0.0,
                                     -0.0,
                                     1.0,
                                     -1.0,
                                     0.5,
                                     3.0,
                                     1.0 / 3.0,
                                     65536.0,
                                     2147483647.0,
                                     2147483648.0,
                                     -2147483648.0,
                                     -2147483649.0,
                                     0.9999999999999999,
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::min() / 3,
                                     std::numeric_limits<double>::max(),
                                     -std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     1.0 + std::numeric_limits<double>::epsilon(),
                                     1e-300,
                                     1e300};
  for (const double a : edges) {
    for (const double b : edges) check_pair(bits(a), bits(b));
  }
  for (const int32_t whole : {0, 1, -1, 7, -65536, 2147483647, -2147483647 - 1, 123456789}) {
    EXPECT_EQ(soft_from_int32(whole), bits(static_cast<double>(whole))) << whole;
  }
}

// Random bit patterns of every kind, and pairs of near exponents, where rounding,
// cancellation and ties to even happen.
TEST(SoftFloat, RandomValuesGiveTheHardwaresResults) {
  std::mt19937_64 random(11);
  for (int32_t i = 0; i < 300000; ++i) {
    const uint64_t a = random();
    uint64_t b = random();
    if (i % 2 == 0) b = (a & 0xFFF0000000000000) ^ (b & 0x801FFFFFFFFFFFFF);
    check_pair(a, b);
    if (HasFailure()) return;
  }
}

// Divisors of few significant bits (whole numbers, 180, powers of two times them)
// take another way through the division.
TEST(SoftFloat, DivisionsByNarrowDivisorsGiveTheHardwaresResults) {
  std::mt19937_64 random(3);
  for (int32_t i = 0; i < 200000; ++i) {
    const uint64_t a = random();
    const double whole = static_cast<double>(static_cast<uint32_t>(random() >> (random() % 32)) | 1u);
    const double divisor = std::ldexp(whole, static_cast<int>(random() % 200) - 100) * (i % 2 == 0 ? 1 : -1);
    expect_same(soft_divide(a, bits(divisor)), value(a) / divisor, "divide", a, bits(divisor));
    if (HasFailure()) return;
  }
  for (const double divisor : {180.0, 3.0, 1024.0, 600.0, 7.0, 4294967295.0}) {
    expect_same(soft_divide(bits(1.0), bits(divisor)), 1.0 / divisor, "divide", bits(1.0), bits(divisor));
  }
}

// The set-up's own uses: the cosine and sine tables' entries come out the same as with
// the C library, and every value is within an ulp of it.
TEST(SoftMath, SineAndCosineGiveTheTablesEntriesOfTheCLibrary) {
  constexpr double short_pi = 3.14159265;
  for (int32_t i = 0; i < 1024; ++i) {
    const double theta = ((i * 360.0) * (1.0 / 1024)) * short_pi / 180.0;
    EXPECT_EQ(static_cast<int32_t>(soft_math_cos(theta) * 65536.0), static_cast<int32_t>(std::cos(theta) * 65536.0))
        << i;
    EXPECT_EQ(static_cast<int32_t>(soft_math_sin(theta) * 65536.0), static_cast<int32_t>(std::sin(theta) * 65536.0))
        << i;
  }
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> angle(-20.0, 20.0);
  for (int32_t i = 0; i < 200000; ++i) {
    const double x = angle(random);
    const auto ulps = [](double p, double q) {
      const int64_t d = static_cast<int64_t>(bits(p)) - static_cast<int64_t>(bits(q));
      return d < 0 ? -d : d;
    };
    ASSERT_LE(ulps(soft_math_sin(x), std::sin(x)), 1) << x;
    ASSERT_LE(ulps(soft_math_cos(x), std::cos(x)), 1) << x;
  }
  EXPECT_EQ(soft_math_sin(0.0), 0.0);
  EXPECT_EQ(soft_math_cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(soft_math_sin(std::numeric_limits<double>::infinity())));
  EXPECT_EQ(soft_math_sqrt(300.0), std::sqrt(300.0));
}

}  // namespace
