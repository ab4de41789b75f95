// Where a picture differs from the one the terminal shows: the rectangle of
// pixels that changed, and the window of the scaled picture that covers it in
// whole cells, so that a smaller picture drawn at a cell replaces just that.
#pragma once
#include <cstdint>

// Picture pixels left..right-1 across, top..bottom-1 down; empty where left >= right.
struct PictureRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A rectangle of the picture scaled by k, in its pixels.
struct PixelWindow {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The smallest rectangle holding every pixel where the two 320x200 pictures differ.
PictureRect changed_rectangle(const uint8_t* before, const uint8_t* after);

// The window of the picture scaled by k that covers the rectangle, widened to
// the cells of cell_width x cell_height pixels counted from the picture's top
// left, and cut at the picture's edges; empty for an empty rectangle (or k
// outside 1..320).
PixelWindow cell_window(const PictureRect& changed, int32_t k, int32_t cell_width, int32_t cell_height);

// The window with its top moved up, a whole cell at a time, to the start of a
// picture row scaled by k (the picture's top is one), cut where that is not
// possible. A sixel picture's bands are six pixels from its top: a band that
// begins inside a row takes parts of one row more, and more colours to paint.
PixelWindow window_at_row_start(const PixelWindow& window, int32_t k, int32_t cell_height);
