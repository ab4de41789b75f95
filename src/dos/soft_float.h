// IEEE double arithmetic on integers, rounded to nearest with ties to even, for a
// processor without a maths coprocessor: what the set-up's floating point compiles to
// on DOS (soft_float_calls.cpp gives the compiler's names to these). Values are the
// doubles' bit patterns.
#pragma once
#include <cstdint>

uint64_t soft_add(uint64_t a, uint64_t b);
uint64_t soft_subtract(uint64_t a, uint64_t b);
uint64_t soft_multiply(uint64_t a, uint64_t b);
uint64_t soft_divide(uint64_t a, uint64_t b);
uint64_t soft_square_root(uint64_t a);
uint64_t soft_from_int32(int32_t value);
// Truncated toward zero; NaN and values out of range give INT32_MIN, as SSE2's cvttsd2si.
int32_t soft_to_int32(uint64_t a);

// -1 less, 0 equal, 1 greater, 2 unordered (a NaN).
int32_t soft_compare(uint64_t a, uint64_t b);
