// What the quick filler's forms share (raster/quick_polygon.cpp: portable and
// SSE2; raster/polygon_avx2.cpp: AVX2): the range of faces they take, the
// exact reciprocals, the ramps, the span mask, the edge arrays and the walk of
// a face's outline.
#pragma once
#include <cstddef>
#include <cstdint>

#include "raster/back_buffer.h"
#include "scene/scene.h"

// The quick filler. It takes faces whose corners lie on the screen (columns 0..320,
// rows 0..200) with shades 0..255, and whose outline goes down one
// side and up the other. Each row of such a face is crossed by one falling and
// one rising edge, and no clipping is needed, so the edge walk writes two plain
// arrays instead of the min/max table; every step fits 32 bits and every
// position and shade 16: the same truncated quotients and floors as
// draw_polygon's (raster/polygon.cpp), so the same pixels. Where the two edges meet in a row the span is empty, as
// draw_polygon finds it, so which edge came first never matters here.
// Truncated steps keep every edge row's shade between its corners' and every
// pixel of a span between its ends', so each shade drawn is a byte already.
namespace quick_fill {

constexpr int32_t screen_rows = 200;
constexpr int32_t screen_columns = 320;
constexpr uint32_t quick_shade_limit = 256;
constexpr int32_t span_chunk = 16;

// n * 65536 / d truncated toward zero, for |n| < 1024 and 0 < d <= 320, without
// a division: with m = ceil(2^35 / d), n * 65536 * m / 2^35 lies farther from
// zero than the true quotient by less than 1 / d, too little to reach the next
// whole number, so rounding it toward zero gives the truncated quotient; the
// product stays below 2^61 in size. The table holds 65536 * m.
struct Reciprocals {
  int64_t of[screen_columns + 1];
};

constexpr Reciprocals make_reciprocals() {
  Reciprocals r{};
  for (int64_t d = 1; d <= screen_columns; ++d) r.of[d] = (((int64_t{1} << 35) + d - 1) / d) << 16;
  return r;
}

inline constexpr Reciprocals reciprocals = make_reciprocals();

inline int32_t quick_quotient(int32_t n, int32_t d) {
  const int64_t scaled = static_cast<int64_t>(n) * reciprocals.of[d];
  // Below zero the shift rounds down; adding 2^35 - 1 first makes it round up.
  const int64_t toward_zero = (scaled >> 63) & ((int64_t{1} << 35) - 1);
  return static_cast<int32_t>((scaled + toward_zero) >> 35);
}

// A value that starts at a whole number and grows by a 16.16 step: its whole
// part after k steps, (start * 65536 + k * step) >> 16 in wrapping 32-bit
// arithmetic, has as its low 16 bits start + k * H + (k * L >> 16), with H and
// L the halves of the step, as the low half of start * 65536 is zero. Those
// are products of 16 bits, which vector units make eight at a time. Positions
// and shades of the quick path fit 16 bits, and a pixel keeps the low byte.
struct Ramp {
  uint16_t start, high, low;
};

inline Ramp make_ramp(int32_t start, int32_t step) {
  const uint32_t bits = static_cast<uint32_t>(step);
  return {static_cast<uint16_t>(start), static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
}

inline uint16_t ramp_at(Ramp ramp, uint16_t k) {
  const uint16_t whole_steps = static_cast<uint16_t>(static_cast<uint32_t>(k) * ramp.high);
  const uint16_t carried = static_cast<uint16_t>((static_cast<uint32_t>(k) * ramp.low) >> 16);
  return static_cast<uint16_t>(ramp.start + whole_steps + carried);
}

// 320 bytes set, then 16 clear: read from 320 - width + k on, the 16 bytes
// mark which of the pixels k .. k + 15 of a span of that width lie in it.
struct SpanMask {
  uint8_t take[screen_columns + span_chunk];
};

constexpr SpanMask make_span_mask() {
  SpanMask m{};
  for (int32_t i = 0; i < screen_columns; ++i) m.take[i] = 0xFF;
  return m;
}

inline constexpr SpanMask span_mask = make_span_mask();

// Edges are walked a chunk of rows at a time (8, or 16 with AVX2), in the order
// the face lists them: from the topmost corner down the falling side, then up
// the rising side. A falling edge's chunks start at its top and may run past its
// end, a rising edge's end at its bottom and may start above its top: the rows
// so written belong to the next edge walked on that side, or lie outside the
// face, and the arrays have room for them at both ends, a chunk of the widest
// walker on each side.
constexpr int32_t edge_padding = 16;
inline int16_t falling_x_rows[edge_padding + screen_rows + edge_padding];
inline int16_t falling_shade_rows[edge_padding + screen_rows + edge_padding];
inline int16_t rising_x_rows[edge_padding + screen_rows + edge_padding];
inline int16_t rising_shade_rows[edge_padding + screen_rows + edge_padding];
inline int16_t* const falling_x = falling_x_rows + edge_padding;
inline int16_t* const falling_shade = falling_shade_rows + edge_padding;
inline int16_t* const rising_x = rising_x_rows + edge_padding;
inline int16_t* const rising_shade = rising_shade_rows + edge_padding;

// A corner as the vertex holds it, column, row, depth and shade side by side,
// so the AVX2 form copies it in one 16-byte move; the depth goes unused.
struct Corner {
  int32_t x, y, depth, s;
};

static_assert(offsetof(Vertex, sy) == offsetof(Vertex, sx) + 4 && offsetof(Vertex, depth) == offsetof(Vertex, sx) + 8 &&
              offsetof(Vertex, shade) == offsetof(Vertex, sx) + 12);

// Where a face's outline starts and which rows it spans: its topmost corner
// (the first of equals), that corner's row and the lowest row.
struct CornerRows {
  int32_t top, top_row, lowest_row;
};

// The face's corners into corner[], true when all lie in the quick range.
inline bool read_corners_in_range(const Face& face, int32_t count, Corner* corner, CornerRows& rows) {
  bool in_range = true;
  int32_t top = 0;
  int32_t top_row = vertices[face.index[0]].sy;
  int32_t lowest_row = top_row;
  for (int32_t i = 0; i < count; ++i) {
    const Vertex& v = vertices[face.index[i]];
    corner[i] = {v.sx, v.sy, v.depth, v.shade};
    in_range &= static_cast<uint32_t>(v.sx) <= screen_columns;
    in_range &= static_cast<uint32_t>(v.sy) <= screen_rows;
    in_range &= static_cast<uint32_t>(v.shade) < quick_shade_limit;
    if (v.sy < top_row) top = i, top_row = v.sy;
    if (v.sy > lowest_row) lowest_row = v.sy;
  }
  rows = {top, top_row, lowest_row};
  return in_range;
}

// The pixels of a span near the end of the buffer, where a whole chunk would
// reach past it, one by one.
inline bool fill_span_near_end(uint8_t* pixel, int32_t offset, Ramp ramp, int32_t width) {
  if (offset + width + span_chunk <= static_cast<int32_t>(sizeof back_buffer)) return false;
  for (int32_t k = 0; k < width; ++k) pixel[k] = static_cast<uint8_t>(ramp_at(ramp, static_cast<uint16_t>(k)));
  return true;
}

// Row r's span between the two sides the edge walk wrote: its ends and their shades,
// the left first; empty where left >= right.
struct RowSpan {
  int32_t left, left_s, right, right_s;
};

inline RowSpan row_span(int32_t r) {
  const int32_t fx = falling_x[r], rx = rising_x[r];
  return fx < rx ? RowSpan{fx, falling_shade[r], rx, rising_shade[r]} : RowSpan{rx, rising_shade[r], fx, falling_shade[r]};
}

// An edge's rows from its top, top.y < bottom.y: its column and shade ramps.
struct EdgeRamps {
  int32_t dy;
  Ramp x, s;
};

inline EdgeRamps edge_ramps(Corner top, Corner bottom) {
  const int32_t dy = bottom.y - top.y;
  return {dy, make_ramp(top.x, quick_quotient(bottom.x - top.x, dy)),
          make_ramp(top.s, quick_quotient(bottom.s - top.s, dy))};
}

// The corners, the outline's check and walk, then the rows; Sides is told the
// face's first and last rows, then each edge from its top, then to fill.
template <class Sides>
inline __attribute__((always_inline)) bool draw_quick_face_with(const Face& face) {
  const int32_t count = face.count;
  if (count < 3 || count > max_corners) return false;
  Corner corner[max_corners];
  CornerRows rows;
  if (!Sides::read_corners(face, count, corner, rows)) return false;
  const int32_t top = rows.top, top_row = rows.top_row, lowest_row = rows.lowest_row;

  // Forward from the topmost corner the rows may only grow, then only shrink.
  Sides sides(top_row, lowest_row);
  bool rising = false;
  bool outline_turns_back = false;
  int32_t bottom_row = top_row;
  for (int32_t k = 0, a = top; k < count; ++k) {
    const int32_t b = a + 1 == count ? 0 : a + 1;
    if (corner[b].y > corner[a].y) {
      outline_turns_back |= rising;
      sides.falling(corner[a], corner[b]);
      bottom_row = corner[b].y;
    } else if (corner[b].y < corner[a].y) {
      rising = true;
      sides.rising(corner[b], corner[a]);
    }
    a = b;
  }
  if (outline_turns_back) return false;
  sides.fill(top_row, bottom_row);
  return true;
}

}  // namespace quick_fill
