#include "raster/polygon.h"

#include "geometry/tables.h"
#include "raster/back_buffer.h"

int32_t left_x[200];
int32_t left_shade[200];
int32_t right_x[200];
int32_t right_shade[200];

namespace {

constexpr int32_t screen_rows = 200;
constexpr int32_t screen_columns = 320;

// Positions and shades run in 16.16 held in 64 bits. Corners of a hostile file
// may hold any 32-bit values; 64 bits carry every such edge and span exactly,
// and where the values fit 32 bits (every face within the screen) the results
// are those of the 32-bit additions, bit for bit.
constexpr int64_t one = 65536;

// The rows scan_edge has entered since draw_polygon last reset the table. Every
// other row already holds 320 and 0, so resetting and spanning only these rows
// leaves the table and the picture exactly as a pass over all 200 rows would.
// At program start the table is zero, not reset: all rows count as entered.
int32_t entered_top = 0;
int32_t entered_bottom = screen_rows - 1;

int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// Writes one row's span, clipped to the row's 320 bytes. The shade of pixel k
// of the unclipped span is left_shade * 65536 + k * step; only bits 16..23 are
// written, and those depend on the low 32 bits alone, so the sum runs in
// wrapping 32-bit arithmetic and equals k wrapping additions from the left end.
void fill_span(int32_t row) {
  const int64_t left = left_x[row];
  const int64_t right = right_x[row];
  const int64_t width = right - left;
  if (width <= 0) return;
  const int64_t step = (static_cast<int64_t>(right_shade[row]) - left_shade[row]) * one / width;
  const int64_t first = max64(left, 0);
  const int64_t last = min64(right - 1, screen_columns - 1);
  if (first > last) return;

  const uint32_t step_bits = static_cast<uint32_t>(step);
  uint32_t s = (static_cast<uint32_t>(left_shade[row]) << 16) +
               step_bits * static_cast<uint32_t>(first - left);
  uint8_t* pixel = back_buffer + row_offset[row] + first;
  for (int64_t x = first; x <= last; ++x) {
    *pixel++ = static_cast<uint8_t>(s >> 16);
    s += step_bits;
  }
}

}  // namespace

void scan_edge(int32_t x1, int32_t y1, int32_t s1, int32_t x2, int32_t y2, int32_t s2) {
  // Always walked from the upper end, so the order of the ends makes no difference.
  if (y1 > y2) {
    const int32_t x = x1, y = y1, s = s1;
    x1 = x2, y1 = y2, s1 = s2;
    x2 = x, y2 = y, s2 = s;
  }
  const int64_t dy = static_cast<int64_t>(y2) - y1;
  if (dy == 0) return;
  const int64_t x_step = (static_cast<int64_t>(x2) - x1) * one / dy;
  const int64_t s_step = (static_cast<int64_t>(s2) - s1) * one / dy;

  // Rows y1 .. y2 - 1, entered only within the screen. The rows above it are
  // skipped in one multiplication, which lands where the additions would have.
  const int64_t first = max64(y1, 0);
  const int64_t last = min64(static_cast<int64_t>(y2) - 1, screen_rows - 1);
  if (first > last) return;
  if (first < entered_top) entered_top = static_cast<int32_t>(first);
  if (last > entered_bottom) entered_bottom = static_cast<int32_t>(last);
  int64_t x = x1 * one + x_step * (first - y1);
  int64_t s = s1 * one + s_step * (first - y1);
  for (int64_t r = first; r <= last; ++r) {
    // Truncated steps never carry x or s past the lower end, so both stay
    // between the ends' values and fit 32 bits.
    const int32_t whole_x = static_cast<int32_t>(x >> 16);
    const int32_t whole_s = static_cast<int32_t>(s >> 16);
    // Strict tests: on equal x the earlier edge in walking order keeps its shade.
    if (whole_x < left_x[r]) {
      left_x[r] = whole_x;
      left_shade[r] = whole_s;
    }
    if (whole_x > right_x[r]) {
      right_x[r] = whole_x;
      right_shade[r] = whole_s;
    }
    x += x_step;
    s += s_step;
  }
}

void draw_polygon(const Face& face) {
  for (int32_t r = entered_top; r <= entered_bottom; ++r) {
    left_x[r] = screen_columns;
    right_x[r] = 0;
  }
  entered_top = screen_rows;
  entered_bottom = -1;

  const int32_t count = face.count;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const Vertex& a = vertices[face.index[i]];
    const Vertex& b = vertices[face.index[i + 1]];
    scan_edge(a.sx, a.sy, a.shade, b.sx, b.sy, b.shade);
  }
  // A count of 0 or less closes on corner 0 alone: a negative count must not
  // index before the record.
  const int32_t last = count > 0 ? count - 1 : 0;
  const Vertex& a = vertices[face.index[last]];
  const Vertex& b = vertices[face.index[0]];
  scan_edge(a.sx, a.sy, a.shade, b.sx, b.sy, b.shade);

  for (int32_t r = entered_top; r <= entered_bottom; ++r) {
    if (left_x[r] > right_x[r]) continue;
    fill_span(r);
  }
}
