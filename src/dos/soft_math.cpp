#include "dos/soft_math.h"

#include <cstdint>

#include "dos/soft_float.h"

namespace {

// pi/2 as three doubles: the first two of 33 significant bits, so that k times them is
// exact for every quarter-turn count k below 2^20; their sum is pi/2 to about 2^-120.
constexpr double half_pi_high = 1.5707963267341256;     // 0x3FF921FB54400000
constexpr double half_pi_middle = 6.077100506303966e-11;  // 0x3DD0B4611A600000
constexpr double half_pi_low = 2.0222662487959506e-21;    // 0x3BA3198A2E037073
constexpr double two_over_pi = 0.6366197723675814;
constexpr double largest_reduced = 1048576.0 * 1.5707963267948966;

bool is_finite(double x) { return x - x == 0.0; }

// sin(r) and cos(r) for |r| <= pi/4: Taylor series to r^17 and r^18, whose next terms
// are under 2^-62 of the result there.
double sine_near_zero(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 355687428096000.0;  // 1/17!
  sum = -1.0 / 1307674368000.0 + r2 * sum;
  sum = 1.0 / 6227020800.0 + r2 * sum;
  sum = -1.0 / 39916800.0 + r2 * sum;
  sum = 1.0 / 362880.0 + r2 * sum;
  sum = -1.0 / 5040.0 + r2 * sum;
  sum = 1.0 / 120.0 + r2 * sum;
  sum = -1.0 / 6.0 + r2 * sum;
  return r + r * (r2 * sum);
}

double cosine_near_zero(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 6402373705728000.0;  // 1/18!
  sum = -1.0 / 20922789888000.0 + r2 * sum;
  sum = 1.0 / 87178291200.0 + r2 * sum;
  sum = -1.0 / 479001600.0 + r2 * sum;
  sum = 1.0 / 3628800.0 + r2 * sum;
  sum = -1.0 / 40320.0 + r2 * sum;
  sum = 1.0 / 720.0 + r2 * sum;
  sum = -1.0 / 24.0 + r2 * sum;
  sum = 0.5 + r2 * sum;
  return 1.0 - r2 * sum;
}

// x less the nearest whole number k of quarter turns; k's last two bits pick the quadrant.
double reduce(double x, int32_t& quarter_turns) {
  const double estimate = x * two_over_pi;
  int32_t k = static_cast<int32_t>(estimate);  // toward zero
  const double fraction = estimate - k;
  if (fraction >= 0.5) ++k;
  if (fraction <= -0.5) --k;
  quarter_turns = k;
  const double whole = k;
  return ((x - whole * half_pi_high) - whole * half_pi_middle) - whole * half_pi_low;
}

}  // namespace

double soft_math_sqrt(double x) {
  return __builtin_bit_cast(double, soft_square_root(__builtin_bit_cast(uint64_t, x)));
}

double soft_math_sin(double x) {
  if (!is_finite(x) || x > largest_reduced || x < -largest_reduced) return is_finite(x) ? 0.0 : x - x;
  int32_t k = 0;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return sine_near_zero(r);
    case 1: return cosine_near_zero(r);
    case 2: return -sine_near_zero(r);
    default: return -cosine_near_zero(r);
  }
}

double soft_math_cos(double x) {
  if (!is_finite(x) || x > largest_reduced || x < -largest_reduced) return is_finite(x) ? 1.0 : x - x;
  int32_t k = 0;
  const double r = reduce(x, k);
  switch (k & 3) {
    case 0: return cosine_near_zero(r);
    case 1: return -sine_near_zero(r);
    case 2: return -cosine_near_zero(r);
    default: return sine_near_zero(r);
  }
}
