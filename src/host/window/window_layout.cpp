#include "host/window/window_layout.h"

#include "pc/pc.h"

namespace {

// The monitor shows 320x200 on a 4:3 tube; square pixels make it 16:10.
constexpr int64_t tube_width = 4;
constexpr int64_t tube_height = 3;

// The widest rectangle of the given shape that fits, centred; rounded to
// nearest so that a window a pixel off the shape is filled rather than given a
// one-pixel bar.
void fit_shape(int64_t width, int64_t height, int64_t shape_width, int64_t shape_height, WindowLayout& layout) {
  int64_t shown_width = width;
  int64_t shown_height = (width * shape_height * 2 + shape_width) / (shape_width * 2);
  if (shown_height > height) {
    shown_height = height;
    shown_width = (height * shape_width * 2 + shape_height) / (shape_height * 2);
    if (shown_width > width) shown_width = width;
  }
  layout.width = static_cast<int32_t>(shown_width);
  layout.height = static_cast<int32_t>(shown_height);
  layout.x = static_cast<int32_t>((width - shown_width) / 2);
  layout.y = static_cast<int32_t>((height - shown_height) / 2);
}

}  // namespace

WindowLayout window_layout(int32_t window_width, int32_t window_height, WindowScale scale) {
  WindowLayout layout;
  const int64_t width = window_width > 0 ? window_width : 0;
  const int64_t height = window_height > 0 ? window_height : 0;
  if (scale == WindowScale::integer) {
    const int64_t across = width / display_width;
    const int64_t down = height / display_height;
    const int64_t factor = across < down ? across : down;
    if (factor >= 1) {
      layout.width = static_cast<int32_t>(factor * display_width);
      layout.height = static_cast<int32_t>(factor * display_height);
      layout.x = static_cast<int32_t>((width - layout.width) / 2);
      layout.y = static_cast<int32_t>((height - layout.height) / 2);
      layout.prescale_x = layout.prescale_y = static_cast<int32_t>(factor);
      return layout;
    }
    // Smaller than the picture: no whole size fits, so it is shrunk, square.
    fit_shape(width, height, display_width, display_height, layout);
  } else {
    fit_shape(width, height, tube_width, tube_height, layout);
  }
  // The pre-scale is the whole number at or above the final scale, so the
  // smooth step only ever shrinks, by less than half, and blends at most one
  // output pixel at each picture pixel's edge.
  const int64_t factor_x = (layout.width + display_width - 1) / display_width;
  const int64_t factor_y = (layout.height + display_height - 1) / display_height;
  layout.prescale_x = static_cast<int32_t>(factor_x > 0 ? factor_x : 1);
  layout.prescale_y = static_cast<int32_t>(factor_y > 0 ? factor_y : 1);
  return layout;
}

void window_initial_size(int32_t desktop_width, int32_t desktop_height, int32_t& width, int32_t& height,
                         WindowScale scale) {
  constexpr int64_t unit_width = display_width;
  const int64_t unit_height = scale == WindowScale::integer ? display_height : 240;
  constexpr int64_t preferred = 3;  // 960x720, or 960x600 in square pixels
  const int64_t room_width = int64_t{desktop_width} * 9 / 10;
  const int64_t room_height = int64_t{desktop_height} * 9 / 10;
  int64_t factor = preferred;
  while (factor > 1 && (factor * unit_width > room_width || factor * unit_height > room_height)) --factor;
  width = static_cast<int32_t>(factor * unit_width);
  height = static_cast<int32_t>(factor * unit_height);
}
