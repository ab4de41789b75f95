// A known picture for the view tests: 32 blocks of distinct colours in the
// upper half, and below single-pixel stripes, rows on the left, columns on the
// right, that show at once whether pixels stay sharp.
#pragma once
#include <cstdint>

constexpr int32_t test_block_width = 40;
constexpr int32_t test_block_height = 25;
constexpr int32_t test_stripe_top = 100;
constexpr uint8_t test_stripe_light = 250;
constexpr uint8_t test_stripe_dark = 251;

inline void test_block_colour(int32_t block, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(40 + (block * 53) % 216);
  rgb[1] = static_cast<uint8_t>(30 + (block * 97) % 226);
  rgb[2] = static_cast<uint8_t>(20 + (block * 31) % 236);
}

inline void make_test_picture(uint8_t* indices, uint8_t* colours) {
  for (int32_t i = 0; i < 768; ++i) colours[i] = 0;
  for (int32_t block = 0; block < 32; ++block) test_block_colour(block, colours + 3 * (1 + block));
  for (int32_t c = 0; c < 3; ++c) {
    colours[3 * test_stripe_light + c] = 255;
    colours[3 * test_stripe_dark + c] = 16;
  }
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      uint8_t index;
      if (y < test_stripe_top) {
        index = static_cast<uint8_t>(1 + (y / test_block_height) * 8 + x / test_block_width);
      } else if (x < 160) {
        index = (y % 2 == 0) ? test_stripe_light : test_stripe_dark;
      } else {
        index = (x % 2 == 0) ? test_stripe_light : test_stripe_dark;
      }
      indices[y * 320 + x] = index;
    }
  }
}
