// A rectangle of the screen, as the transform bounds the corners with it.
#pragma once
#include <cstdint>

// Rows top..bottom and columns left..right, all inclusive; empty when top > bottom or left > right.
struct ScreenBox {
  int32_t top, bottom, left, right;
};
