// The numerators and divisors on which the DOS build's projection is held against the
// x86-64 build's: edges of the exact range and of 32 bits, then pseudo-random pairs of
// every size. The same list in the i386 program and in the test.
#pragma once
#include <cstdint>

constexpr int32_t quotient_case_count = 200000;

inline void quotient_case(int32_t index, int32_t& numerator, int32_t& divisor) {
  constexpr int32_t edges[] = {0, 1, -1, 2, 127, 128, 129, 32767, 65536, -65536, 8388607, 16777216, 0x7FFFFFFF,
                               -0x7FFFFFFF - 1, 0x40000000, -1024 * 65536, 1024 * 65536, 372 * 65536};
  constexpr int32_t edge_count = static_cast<int32_t>(sizeof edges / sizeof edges[0]);
  if (index < edge_count * edge_count) {
    numerator = edges[index / edge_count];
    divisor = edges[index % edge_count];
    return;
  }
  // Both from one 64-bit step, each then cut to a random number of bits.
  uint64_t state = 0x9E3779B97F4A7C15u * static_cast<uint64_t>(index + 1);
  state ^= state >> 29;
  state *= 0xBF58476D1CE4E5B9u;
  state ^= state >> 32;
  const uint32_t a = static_cast<uint32_t>(state), b = static_cast<uint32_t>(state >> 32);
  numerator = static_cast<int32_t>(a) >> (b & 31);
  divisor = static_cast<int32_t>(b) >> ((a >> 8) & 31);
}
