// The run-time calls clang makes for double arithmetic on a processor without a
// maths coprocessor (-mno-80387): doubles travel as their 64 bits.
#include "dos/soft_float.h"

namespace {
uint64_t bits(double value) { return __builtin_bit_cast(uint64_t, value); }
double value(uint64_t bits) { return __builtin_bit_cast(double, bits); }
}  // namespace

extern "C" {
double __adddf3(double a, double b) { return value(soft_add(bits(a), bits(b))); }
double __subdf3(double a, double b) { return value(soft_subtract(bits(a), bits(b))); }
double __muldf3(double a, double b) { return value(soft_multiply(bits(a), bits(b))); }
double __divdf3(double a, double b) { return value(soft_divide(bits(a), bits(b))); }
double __floatsidf(int32_t a) { return value(soft_from_int32(a)); }
int32_t __fixdfsi(double a) { return soft_to_int32(bits(a)); }

// The comparisons' results, as libgcc defines them: each is tested against 0, and an
// unordered pair makes the test false.
int32_t __eqdf2(double a, double b) { return soft_compare(bits(a), bits(b)) == 0 ? 0 : 1; }
int32_t __nedf2(double a, double b) { return __eqdf2(a, b); }
int32_t __ltdf2(double a, double b) {
  const int32_t order = soft_compare(bits(a), bits(b));
  return order == 2 ? 1 : order;
}
int32_t __ledf2(double a, double b) { return __ltdf2(a, b); }
int32_t __gtdf2(double a, double b) {
  const int32_t order = soft_compare(bits(a), bits(b));
  return order == 2 ? -1 : order;
}
int32_t __gedf2(double a, double b) { return __gtdf2(a, b); }
int32_t __unorddf2(double a, double b) { return soft_compare(bits(a), bits(b)) == 2 ? 1 : 0; }
}
