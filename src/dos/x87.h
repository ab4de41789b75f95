// The x87 set up as IEEE double arithmetic: 53-bit precision, rounding to
// nearest, every exception masked. At the power-on default of 64 bits the
// set-up tables come out different from those of an SSE2 build.
#pragma once
#include <cstdint>

constexpr uint16_t x87_double_precision = 0x027F;  // precision control 10, rounding 00, masks 3F

inline void x87_set_double_precision() {
  const uint16_t control = x87_double_precision;
  __asm__ volatile("fninit\n\tfldcw %0" : : "m"(control));
}
