/*
 * Narrows a redraw to what changed. changed_rectangle compares two pictures, cell_window scales
 * the result and widens it to whole cells, and window_at_row_start can then move the top up to a
 * picture row. The functions keep no state, and an empty rectangle becomes an empty window that
 * passes through unchanged.
 */
#include "host/terminal/graphics/picture_change.h"

namespace {

constexpr int32_t picture_width = 320;
constexpr int32_t picture_height = 200;

}  // namespace

PictureRect changed_rectangle(const uint8_t* before, const uint8_t* after) {
  // Starts inside out, so the first differing row sets every side. With no difference, right stays
  // below left and the result is empty.
  PictureRect changed{picture_width, picture_height, 0, 0};
  for (int32_t y = 0; y < picture_height; ++y) {
    const uint8_t* a = before + y * picture_width;
    const uint8_t* b = after + y * picture_width;
    int32_t x = 0;
    while (x < picture_width && a[x] == b[x]) ++x;
    if (x == picture_width) continue;
    // The search from the right needs no bound: the row is known to differ at x, so it stops there
    // at the latest.
    int32_t last = picture_width - 1;
    while (a[last] == b[last]) --last;
    if (x < changed.left) changed.left = x;
    if (last + 1 > changed.right) changed.right = last + 1;
    if (y < changed.top) changed.top = y;
    changed.bottom = y + 1;
  }
  if (changed.right <= changed.left) return PictureRect{};
  return changed;
}

PixelWindow cell_window(const PictureRect& changed, int32_t k, int32_t cell_width, int32_t cell_height) {
  if (changed.right <= changed.left || changed.bottom <= changed.top || k < 1 || k > picture_width || cell_width < 1 || cell_height < 1) {
    return PixelWindow{};
  }
  // Left and top round down to a cell, right and bottom round up. Columns 10..21 at k = 3 with
  // cells 8 wide span pixels 30..63, which widen to 24..64.
  const int32_t left = changed.left * k / cell_width * cell_width;
  const int32_t top = changed.top * k / cell_height * cell_height;
  const int32_t right = (changed.right * k + cell_width - 1) / cell_width * cell_width;
  const int32_t bottom = (changed.bottom * k + cell_height - 1) / cell_height * cell_height;
  // Where the cells do not divide the picture, the last one reaches past its edge: at k = 3 with
  // cells 7 wide, 966 is cut to 960.
  const int32_t width = right < picture_width * k ? right - left : picture_width * k - left;
  const int32_t height = bottom < picture_height * k ? bottom - top : picture_height * k - top;
  return PixelWindow{left, top, width, height};
}

PixelWindow window_at_row_start(const PixelWindow& window, int32_t k, int32_t cell_height) {
  if (k < 1 || cell_height < 1 || window.width <= 0 || window.height <= 0) return window;
  PixelWindow moved = window;
  // With k = 4 and cells 10 high, a top of 30 moves to 20 and the height grows by 10, so the
  // bottom stays. The second test keeps the top from going negative.
  while (moved.top % k != 0 && moved.top >= cell_height) {
    moved.top -= cell_height;
    moved.height += cell_height;
  }
  return moved.top % k == 0 ? moved : window;
}
