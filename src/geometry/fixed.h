// 16.16 fixed point: 1.0 is 65536. Whole parts are floors (arithmetic shifts).
#pragma once
#include <cstdint>

using Fixed = int32_t;
using Angle = int32_t;  // 0..1023, 1024 to the turn

// Rounded to nearest, halves upward; the low 32 bits of the result are kept.
inline Fixed fixed_mul(Fixed a, Fixed b) {
  const int64_t product = static_cast<int64_t>(a) * static_cast<int64_t>(b) + 0x8000;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> 16)));
}

// a * 65536 / b truncated toward zero; the caller keeps b nonzero and the quotient in 32 bits.
inline Fixed fixed_div(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * 65536) / b);
}

inline int32_t whole_part(Fixed value) { return value >> 16; }

// The per-frame sums wrap as the 32-bit registers they stand for do; going through
// unsigned keeps that wraparound defined instead of leaving it to signed overflow.
inline int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapping_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t wrapping_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// k * 65536, keeping the low 32 bits when k lies outside -32768..32767.
inline Fixed fixed_from_whole(int32_t k) {
  return static_cast<int32_t>(static_cast<uint32_t>(k) << 16);
}
