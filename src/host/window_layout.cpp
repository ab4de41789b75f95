#include "host/window_layout.h"

#include "pc/pc.h"

namespace {
// The monitor shows 320x200 on a 4:3 tube.
constexpr int64_t aspect_width = 4;
constexpr int64_t aspect_height = 3;
}  // namespace

WindowLayout window_layout(int32_t window_width, int32_t window_height) {
  WindowLayout layout;
  const int64_t width = window_width > 0 ? window_width : 0;
  const int64_t height = window_height > 0 ? window_height : 0;
  // The widest 4:3 rectangle that fits; rounded to nearest so that a window a
  // pixel off 4:3 is filled rather than given a one-pixel bar.
  int64_t shown_width = width;
  int64_t shown_height = (width * aspect_height * 2 + aspect_width) / (aspect_width * 2);
  if (shown_height > height) {
    shown_height = height;
    shown_width = (height * aspect_width * 2 + aspect_height) / (aspect_height * 2);
    if (shown_width > width) shown_width = width;
  }
  layout.width = static_cast<int32_t>(shown_width);
  layout.height = static_cast<int32_t>(shown_height);
  layout.x = static_cast<int32_t>((width - shown_width) / 2);
  layout.y = static_cast<int32_t>((height - shown_height) / 2);
  // The pre-scale is the whole number at or above the final scale, so the
  // smooth step only ever shrinks, by less than half, and blends at most one
  // output pixel at each picture pixel's edge.
  const int64_t factor_x = (shown_width + display_width - 1) / display_width;
  const int64_t factor_y = (shown_height + display_height - 1) / display_height;
  layout.prescale_x = static_cast<int32_t>(factor_x > 0 ? factor_x : 1);
  layout.prescale_y = static_cast<int32_t>(factor_y > 0 ? factor_y : 1);
  return layout;
}

void window_initial_size(int32_t desktop_width, int32_t desktop_height, int32_t& width, int32_t& height) {
  constexpr int64_t unit_width = 320;
  constexpr int64_t unit_height = 240;
  constexpr int64_t preferred = 3;  // 960x720
  const int64_t room_width = int64_t{desktop_width} * 9 / 10;
  const int64_t room_height = int64_t{desktop_height} * 9 / 10;
  int64_t factor = preferred;
  while (factor > 1 && (factor * unit_width > room_width || factor * unit_height > room_height)) --factor;
  width = static_cast<int32_t>(factor * unit_width);
  height = static_cast<int32_t>(factor * unit_height);
}
