#include "raster/polygon_scalar.h"

#include "geometry/tables.h"
#include "raster/quick_polygon_parts.h"

namespace {

using namespace quick_fill;

// A ramp's value after k steps is the whole part of start * 65536 + k * step in
// wrapping 32-bit arithmetic (quick_polygon_parts.h), so one addition a step
// walks it; its low 16 bits are the row's column or shade, its low byte a pixel.
uint32_t ramp_sum(int32_t start) { return static_cast<uint32_t>(start) << 16; }

// n * 65536 / d truncated, as quick_quotient gives it, by one 32-bit division: the
// quick range keeps |n| <= 320, so n * 65536 fits.
uint32_t step_of(int32_t n, int32_t d) { return static_cast<uint32_t>((n * 65536) / d); }

// Writes rows top.y .. bottom.y - 1 of one edge into the arrays.
void walk_edge(Corner top, Corner bottom, int16_t* x_rows, int16_t* shade_rows) {
  const int32_t dy = bottom.y - top.y;
  const uint32_t x_step = step_of(bottom.x - top.x, dy);
  const uint32_t s_step = step_of(bottom.s - top.s, dy);
  uint32_t x = ramp_sum(top.x), s = ramp_sum(top.s);
  for (int32_t row = top.y; row < bottom.y; ++row) {
    x_rows[row] = static_cast<int16_t>(x >> 16);
    shade_rows[row] = static_cast<int16_t>(s >> 16);
    x += x_step;
    s += s_step;
  }
}

struct ScalarSides {
  ScalarSides(int32_t /*top_row*/, int32_t /*lowest_row*/) {}

  static bool read_corners(const Face& face, int32_t count, Corner* corner, CornerRows& rows) {
    return read_corners_in_range(face, count, corner, rows);
  }

  void falling(Corner top, Corner bottom) const { walk_edge(top, bottom, falling_x, falling_shade); }
  void rising(Corner top, Corner bottom) const { walk_edge(top, bottom, rising_x, rising_shade); }

  void fill(int32_t top_row, int32_t bottom_row) const {
    for (int32_t r = top_row; r < bottom_row; ++r) {
      const RowSpan span = row_span(r);
      if (span.left >= span.right) continue;
      const uint32_t step = step_of(span.right_s - span.left_s, span.right - span.left);
      const uint32_t shade = ramp_sum(span.left_s);
      // The shade's low 16 bits and its whole part's low byte, apart: one addition
      // and one with the carry a pixel, the byte stored as it is.
      uint16_t fraction = static_cast<uint16_t>(shade);
      uint8_t whole = static_cast<uint8_t>(shade >> 16);
      const uint16_t step_fraction = static_cast<uint16_t>(step);
      const uint8_t step_whole = static_cast<uint8_t>(step >> 16);
      uint8_t* pixel = back_buffer + row_offset[r] + span.left;
      int32_t width = span.right - span.left;
      const auto next = [&]() {
        const bool carry = __builtin_add_overflow(fraction, step_fraction, &fraction);
        whole = static_cast<uint8_t>(whole + step_whole + (carry ? 1 : 0));
      };
      for (; width >= 4; width -= 4, pixel += 4) {
        pixel[0] = whole;
        next();
        pixel[1] = whole;
        next();
        pixel[2] = whole;
        next();
        pixel[3] = whole;
        next();
      }
      for (; width > 0; --width, ++pixel) {
        *pixel = whole;
        next();
      }
    }
  }
};

}  // namespace

bool draw_quick_face_scalar(const Face& face) { return draw_quick_face_with<ScalarSides>(face); }
