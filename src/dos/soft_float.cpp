#include "dos/soft_float.h"

namespace {

constexpr uint64_t sign_bit = uint64_t{1} << 63;
constexpr uint64_t fraction_mask = (uint64_t{1} << 52) - 1;
constexpr uint64_t hidden_bit = uint64_t{1} << 52;
constexpr uint64_t quiet_nan = 0x7FF8000000000000;
constexpr uint64_t infinity = 0x7FF0000000000000;
constexpr int32_t exponent_all_ones = 2047;

int32_t biased_exponent(uint64_t a) { return static_cast<int32_t>((a >> 52) & 0x7FF); }
bool is_nan(uint64_t a) { return biased_exponent(a) == exponent_all_ones && (a & fraction_mask) != 0; }
bool is_infinite(uint64_t a) { return (a & ~sign_bit) == infinity; }
bool is_zero(uint64_t a) { return (a & ~sign_bit) == 0; }

// A finite, non-zero value as significand * 2^exponent, the significand's top bit at 52.
struct Unpacked {
  uint64_t significand;
  int32_t exponent;
};

Unpacked unpack(uint64_t a) {
  const int32_t biased = biased_exponent(a);
  Unpacked u{a & fraction_mask, biased == 0 ? -1074 : biased - 1075};
  if (biased != 0) {
    u.significand |= hidden_bit;
  } else {
    const int32_t shift = __builtin_clzll(u.significand) - 11;
    u.significand <<= shift;
    u.exponent -= shift;
  }
  return u;
}

// Shifts right, keeping whether any bit shifted out was set in the lowest bit.
uint64_t shift_right_sticky(uint64_t value, int32_t shift) {
  if (shift <= 0) return value;
  if (shift >= 64) return value != 0 ? 1 : 0;
  return (value >> shift) | ((value & ((uint64_t{1} << shift) - 1)) != 0 ? 1 : 0);
}

// sign, and significand * 2^exponent with the significand's top bit at 62 (its lowest bit
// sticky), rounded to the nearest double, ties to even.
uint64_t round_and_pack(uint64_t sign, int32_t exponent, uint64_t significand) {
  int32_t biased = exponent + 62 + 1023;
  if (biased >= exponent_all_ones) return sign | infinity;
  if (biased <= 0) {
    significand = shift_right_sticky(significand, 1 - biased);
    biased = 1;
  }
  const uint64_t round_bits = significand & 0x3FF;
  significand >>= 10;
  if (round_bits > 0x200 || (round_bits == 0x200 && (significand & 1) != 0)) ++significand;
  // The hidden bit adds one to the exponent field; a carry out of the significand adds another.
  return sign | ((static_cast<uint64_t>(biased - 1) << 52) + significand);
}

uint64_t add_magnitudes(uint64_t sign, Unpacked a, Unpacked b) {
  if (a.exponent < b.exponent) {
    const Unpacked t = a;
    a = b;
    b = t;
  }
  uint64_t big = a.significand << 9;  // top bit at 61: room for the carry
  const uint64_t small = shift_right_sticky(b.significand << 9, a.exponent - b.exponent);
  int32_t exponent = a.exponent - 9;
  big += small;
  if ((big >> 62) == 0) {
    big <<= 1;
    --exponent;
  }
  return round_and_pack(sign, exponent, big);
}

// |a| > |b| is not required: the larger magnitude decides the sign.
uint64_t subtract_magnitudes(uint64_t sign, Unpacked a, Unpacked b) {
  const bool a_larger = a.exponent > b.exponent || (a.exponent == b.exponent && a.significand >= b.significand);
  if (!a_larger) {
    const Unpacked t = a;
    a = b;
    b = t;
    sign ^= sign_bit;
  }
  uint64_t big = a.significand << 10;  // top bit at 62
  const uint64_t small = shift_right_sticky(b.significand << 10, a.exponent - b.exponent);
  int32_t exponent = a.exponent - 10;
  big -= small;
  if (big == 0) return 0;  // x - x is +0 when rounding to nearest
  const int32_t shift = __builtin_clzll(big) - 1;
  return round_and_pack(sign, exponent - shift, big << shift);
}

// The 128-bit product of two values below 2^64, as high and low halves; each
// partial product is of two 32-bit halves, one multiplication on a 32-bit processor.
void multiply_wide(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low) {
  const uint32_t a0 = static_cast<uint32_t>(a), a1 = static_cast<uint32_t>(a >> 32);
  const uint32_t b0 = static_cast<uint32_t>(b), b1 = static_cast<uint32_t>(b >> 32);
  const uint64_t p00 = uint64_t{a0} * b0, p01 = uint64_t{a0} * b1, p10 = uint64_t{a1} * b0, p11 = uint64_t{a1} * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  low = (middle << 32) | (p00 & 0xFFFFFFFF);
  high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// Both normal, neither zero, subnormal, infinite nor NaN: the common case, unpacked
// without the checks.
bool both_normal(uint64_t a, uint64_t b) {
  return static_cast<uint32_t>(biased_exponent(a) - 1) < exponent_all_ones - 1 &&
         static_cast<uint32_t>(biased_exponent(b) - 1) < exponent_all_ones - 1;
}

Unpacked unpack_normal(uint64_t a) { return {(a & fraction_mask) | hidden_bit, biased_exponent(a) - 1075}; }

// (high * 2^32 + low) / divisor and its remainder, for high < divisor, so that the
// quotient fits 32 bits: one divl on a 386.
uint32_t divide_step(uint32_t high, uint32_t low, uint32_t divisor, uint32_t& remainder) {
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  uint32_t quotient;
  __asm__("divl %[divisor]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [divisor] "rm"(divisor) : "cc");
  return quotient;
#else
  const uint64_t dividend = (uint64_t{high} << 32) | low;
  remainder = static_cast<uint32_t>(dividend % divisor);
  return static_cast<uint32_t>(dividend / divisor);
#endif
}

// A 96-bit value: its high 64 bits and its low 32.
struct Wide96 {
  uint64_t high;
  uint32_t low;
};

bool less_than(Wide96 a, Wide96 b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

Wide96 minus(Wide96 a, Wide96 b) {
  const uint64_t borrow = a.low < b.low ? 1 : 0;
  return {a.high - b.high - borrow, a.low - b.low};
}

// One 32-bit digit of a long division (Knuth's algorithm D): window / divisor, for a
// divisor with its top bit set and window.high below it; the remainder is left in
// window. The estimate from the window's top 64 bits over the divisor's top 32 is at
// most two too large.
uint32_t quotient_digit(Wide96& window, uint64_t divisor) {
  const uint32_t divisor_top = static_cast<uint32_t>(divisor >> 32);
  const uint32_t window_top = static_cast<uint32_t>(window.high >> 32);
  uint32_t digit = 0xFFFFFFFF;
  if (window_top < divisor_top) {
    uint32_t unused;
    digit = divide_step(window_top, static_cast<uint32_t>(window.high), divisor_top, unused);
  }
  const uint64_t low_product = uint64_t{digit} * static_cast<uint32_t>(divisor);
  Wide96 product{uint64_t{digit} * divisor_top + (low_product >> 32), static_cast<uint32_t>(low_product)};
  const Wide96 whole_divisor{divisor >> 32, static_cast<uint32_t>(divisor)};
  while (less_than(window, product)) {
    --digit;
    product = minus(product, whole_divisor);
  }
  window = minus(window, product);
  return digit;
}

// remainder * 2^62 / divisor truncated, with whether it was exact, for a divisor below
// 2^53 and a remainder below twice it: two digits of a long division by the divisor
// shifted up to its top bit.
uint64_t divide_wide(uint64_t remainder, uint64_t divisor, bool& inexact) {
  const int32_t shift = __builtin_clzll(divisor);
  const uint64_t normalised = divisor << shift;
  // The dividend is remainder * 2^(62 + shift), below 2^128, its low 64 bits zero:
  // its top 96 bits are the first window.
  Wide96 window{remainder << (shift - 2), 0};
  const uint32_t upper = quotient_digit(window, normalised);
  window = {(window.high << 32) | window.low, 0};
  const uint32_t lower = quotient_digit(window, normalised);
  inexact = window.high != 0 || window.low != 0;
  return (uint64_t{upper} << 32) | lower;
}

}  // namespace

uint64_t soft_add(uint64_t a, uint64_t b) {
  const bool normal = both_normal(a, b);
  if (!normal) {
    if (is_nan(a) || is_nan(b)) return quiet_nan;
    if (is_infinite(a)) return is_infinite(b) && ((a ^ b) & sign_bit) != 0 ? quiet_nan | sign_bit : a;
    if (is_infinite(b)) return b;
    if (is_zero(a)) return is_zero(b) ? (a & b) : b;  // -0 + -0 is -0, any other sum of zeros +0
    if (is_zero(b)) return a;
  }
  const uint64_t sign = a & sign_bit;
  const Unpacked x = normal ? unpack_normal(a) : unpack(a), y = normal ? unpack_normal(b) : unpack(b);
  return ((a ^ b) & sign_bit) == 0 ? add_magnitudes(sign, x, y) : subtract_magnitudes(sign, x, y);
}

uint64_t soft_subtract(uint64_t a, uint64_t b) { return soft_add(a, is_nan(b) ? b : b ^ sign_bit); }

uint64_t soft_multiply(uint64_t a, uint64_t b) {
  const uint64_t sign = (a ^ b) & sign_bit;
  const bool normal = both_normal(a, b);
  if (!normal) {
    if (is_nan(a) || is_nan(b)) return quiet_nan;
    if (is_infinite(a) || is_infinite(b)) {
      return is_zero(a) || is_zero(b) ? quiet_nan | sign_bit : sign | infinity;
    }
    if (is_zero(a) || is_zero(b)) return sign;
  }
  const Unpacked x = normal ? unpack_normal(a) : unpack(a), y = normal ? unpack_normal(b) : unpack(b);
  uint64_t high = 0, low = 0;
  multiply_wide(x.significand, y.significand, high, low);  // below 2^106, at least 2^104
  // Bring the product's top bit (104 or 105) to 62 of one word: shift right by 43 or
  // 42, each a constant shift.
  if ((high >> 41) != 0) {
    const uint64_t sticky = (low & ((uint64_t{1} << 43) - 1)) != 0 ? 1 : 0;
    return round_and_pack(sign, x.exponent + y.exponent + 43, (high << 21) | (low >> 43) | sticky);
  }
  const uint64_t sticky = (low & ((uint64_t{1} << 42) - 1)) != 0 ? 1 : 0;
  return round_and_pack(sign, x.exponent + y.exponent + 42, (high << 22) | (low >> 42) | sticky);
}

uint64_t soft_divide(uint64_t a, uint64_t b) {
  const uint64_t sign = (a ^ b) & sign_bit;
  if (is_nan(a) || is_nan(b)) return quiet_nan;
  if (is_infinite(a)) return is_infinite(b) ? quiet_nan | sign_bit : sign | infinity;
  if (is_infinite(b)) return sign;
  if (is_zero(b)) return is_zero(a) ? quiet_nan | sign_bit : sign | infinity;
  if (is_zero(a)) return sign;
  const Unpacked x = unpack(a), y = unpack(b);
  uint64_t remainder = x.significand;
  int32_t exponent = x.exponent - y.exponent - 62;
  if (remainder < y.significand) {
    remainder <<= 1;
    --exponent;
  }
  // The quotient's first bit is 1, so its top bit lands at 62.
  bool inexact = false;
  const uint64_t quotient = divide_wide(remainder, y.significand, inexact);
  return round_and_pack(sign, exponent, quotient | (inexact ? 1 : 0));
}

uint64_t soft_square_root(uint64_t a) {
  if (is_nan(a)) return quiet_nan;
  if (is_zero(a)) return a;  // sqrt(-0) is -0
  if ((a & sign_bit) != 0) return quiet_nan | sign_bit;
  if (is_infinite(a)) return a;
  Unpacked x = unpack(a);
  // The radicand as significand * 2^exponent with an even exponent, the significand
  // shifted to 110 or 111 bits, so that its root has 55 bits: 53, a round bit and one more.
  if ((x.exponent & 1) != 0) {
    x.significand <<= 1;
    --x.exponent;
  }
  const int32_t shift = 110 - 54;  // the significand has 53 or 54 bits
  uint64_t high = x.significand >> (64 - shift), low = x.significand << shift;
  uint64_t root = 0, remainder = 0;
  for (int32_t step = 0; step < 55; ++step) {
    // The radicand's next two bits, from the top of its 110.
    remainder = (remainder << 2) | (high >> 44);
    high = ((high << 2) | (low >> 62)) & ((uint64_t{1} << 46) - 1);
    low <<= 2;
    const uint64_t trial = (root << 2) | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  // root < 2^55 with its top bit at 54: move it to 62.
  return round_and_pack(0, (x.exponent - shift) / 2 - 8, (root << 8) | (remainder != 0 ? 1 : 0));
}

uint64_t soft_from_int32(int32_t value) {
  if (value == 0) return 0;
  const uint64_t sign = value < 0 ? sign_bit : 0;
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
  const int32_t shift = __builtin_clzll(magnitude) - 1;
  return round_and_pack(sign, -shift, magnitude << shift);
}

int32_t soft_to_int32(uint64_t a) {
  constexpr int32_t out_of_range = -2147483647 - 1;
  if (is_nan(a) || is_infinite(a)) return out_of_range;
  if (is_zero(a)) return 0;
  const Unpacked x = unpack(a);
  if (x.exponent < -52) return 0;  // below 1 in magnitude
  // 2^31 or more in magnitude (-2^31 itself has the out-of-range pattern).
  if (x.exponent > -52 + 30) return out_of_range;
  const uint64_t whole = x.significand >> (-x.exponent);
  return (a & sign_bit) != 0 ? static_cast<int32_t>(uint32_t{0} - static_cast<uint32_t>(whole))
                             : static_cast<int32_t>(whole);
}

int32_t soft_compare(uint64_t a, uint64_t b) {
  if (is_nan(a) || is_nan(b)) return 2;
  if (is_zero(a) && is_zero(b)) return 0;
  if (a == b) return 0;
  const bool a_negative = (a & sign_bit) != 0, b_negative = (b & sign_bit) != 0;
  if (a_negative != b_negative) return a_negative ? -1 : 1;
  // The same sign: the bit patterns order the magnitudes.
  const bool a_larger_magnitude = (a & ~sign_bit) > (b & ~sign_bit);
  return a_larger_magnitude != a_negative ? 1 : -1;
}
