// Where the 320x200 picture goes in a window of any size, as large as fits,
// centred, with black bars where the window's shape differs: either at the 4:3
// of a VGA monitor (each pixel 5 wide to 6 high), kept sharp, or in square
// pixels of a whole size, exact.
#pragma once
#include <cstdint>

enum class WindowScale {
  sharp,    // 4:3; a whole-number enlargement with nearest pixels, then a smooth final scale
  integer,  // each pixel k x k for the largest whole k that fits (16:10); nothing blended
};

struct WindowLayout {
  // The picture's rectangle in the window, in output pixels.
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Whole-number enlargement done with nearest pixels before the final smooth
  // scale, the smallest at or above it; each at least 1. Along an axis where the
  // pre-scale is the whole scale, the smooth step samples texel centres and
  // changes nothing.
  int32_t prescale_x = 1;
  int32_t prescale_y = 1;
};

WindowLayout window_layout(int32_t window_width, int32_t window_height, WindowScale scale = WindowScale::sharp);

// The window's first size: three times the unit (320x240, or 320x200 for
// integer pixels: 960x720 or 960x600) where that fits within nine tenths of the
// desktop area given, else the largest smaller whole multiple that fits, at
// least one unit. A larger desktop still starts at three.
void window_initial_size(int32_t desktop_width, int32_t desktop_height, int32_t& width, int32_t& height,
                         WindowScale scale = WindowScale::sharp);
