#include "raster/polygon.h"

#include <cstddef>

#include "geometry/tables.h"
#include "raster/frame.h"

// SSE2 is part of every x86-64 processor; elsewhere the portable chunk writer serves.
#if defined(__SSE2__) && !defined(LORQUITH_PORTABLE_ONLY)
#define LORQUITH_SSE2_RAMPS 1
#include <immintrin.h>
#endif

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

// The quick path. It takes faces whose corners lie on the screen (columns 0..320,
// rows 0..200) with shades 0..255, and whose outline goes down one
// side and up the other. Each row of such a face is crossed by one falling and
// one rising edge, and no clipping is needed, so the edge walk writes two plain
// arrays instead of the min/max table; every step fits 32 bits and every
// position and shade 16: the same truncated quotients and floors as above, so
// the same pixels. Where the two edges meet in a row the span is empty, as
// draw_polygon finds it, so which edge came first never matters here.
// Truncated steps keep every edge row's shade between its corners' and every
// pixel of a span between its ends', so each shade drawn is a byte already.
namespace {

constexpr uint32_t quick_shade_limit = 256;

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

constexpr Reciprocals reciprocals = make_reciprocals();

int32_t quick_quotient(int32_t n, int32_t d) {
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

Ramp make_ramp(int32_t start, int32_t step) {
  const uint32_t bits = static_cast<uint32_t>(step);
  return {static_cast<uint16_t>(start), static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
}

uint16_t ramp_at(Ramp ramp, uint16_t k) {
  const uint16_t whole_steps = static_cast<uint16_t>(static_cast<uint32_t>(k) * ramp.high);
  const uint16_t carried = static_cast<uint16_t>((static_cast<uint32_t>(k) * ramp.low) >> 16);
  return static_cast<uint16_t>(ramp.start + whole_steps + carried);
}

int16_t signed_ramp_at(Ramp ramp, uint16_t k) {
  const uint16_t bits = ramp_at(ramp, k);
  return static_cast<int16_t>(bits);
}

constexpr int32_t edge_chunk = 8;
constexpr int32_t span_chunk = 16;

// Values k .. k + 7 of each of two ramps.
void ramps_by_8_portable(Ramp a, Ramp b, uint16_t k, int16_t* out_a, int16_t* out_b) {
  for (int32_t j = 0; j < edge_chunk; ++j) {
    out_a[j] = signed_ramp_at(a, static_cast<uint16_t>(k + j));
    out_b[j] = signed_ramp_at(b, static_cast<uint16_t>(k + j));
  }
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

constexpr SpanMask span_mask = make_span_mask();

// Pixels k .. k + 15 of a span at out, where take (from span_mask) is set;
// the others are written back as they were.
void span_by_16_portable(uint8_t* out, Ramp ramp, uint16_t k, const uint8_t* take) {
  for (int32_t j = 0; j < span_chunk; ++j) {
    const uint8_t value = static_cast<uint8_t>(ramp_at(ramp, static_cast<uint16_t>(k + j)));
    out[j] = take[j] != 0 ? value : out[j];
  }
}

#if defined(LORQUITH_SSE2_RAMPS)

__m128i ramp_by_8_sse2(Ramp ramp, __m128i k) {
  const __m128i start = _mm_set1_epi16(static_cast<int16_t>(ramp.start));
  const __m128i whole_steps = _mm_mullo_epi16(k, _mm_set1_epi16(static_cast<int16_t>(ramp.high)));
  const __m128i carried = _mm_mulhi_epu16(k, _mm_set1_epi16(static_cast<int16_t>(ramp.low)));
  return _mm_add_epi16(_mm_add_epi16(start, whole_steps), carried);
}

__m128i eight_from(uint16_t k) {
  return _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(k)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
}

void ramps_by_8_sse2(Ramp a, Ramp b, uint16_t k, int16_t* out_a, int16_t* out_b) {
  const __m128i ks = eight_from(k);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out_a), ramp_by_8_sse2(a, ks));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out_b), ramp_by_8_sse2(b, ks));
}

// The pixels in the span are 0..255 and pack as they are; those past its end,
// saturated by the packing, are not stored.
void span_by_16_sse2(uint8_t* out, Ramp ramp, uint16_t k, const uint8_t* take) {
  const __m128i first_k = eight_from(k);
  const __m128i first = ramp_by_8_sse2(ramp, first_k);
  const __m128i second = ramp_by_8_sse2(ramp, _mm_add_epi16(first_k, _mm_set1_epi16(8)));
  const __m128i shades = _mm_packus_epi16(first, second);
  __m128i* target = reinterpret_cast<__m128i*>(out);
  const __m128i old = _mm_loadu_si128(target);
  const __m128i changed = _mm_and_si128(_mm_xor_si128(old, shades), _mm_loadu_si128(reinterpret_cast<const __m128i*>(take)));
  _mm_storeu_si128(target, _mm_xor_si128(old, changed));
}
#endif

// Edges are walked 8 rows at a time, in the order the face lists them: from
// the topmost corner down the falling side, then up the rising side. A falling
// edge's chunks start at its top and may run past its end, a rising edge's end
// at its bottom and may start above its top: the rows so written belong to the
// next edge walked on that side, or lie outside the face, and the arrays have
// room for them at both ends.
// Room for a chunk of the widest walker on each side.
constexpr int32_t edge_padding = 16;
int16_t falling_x_rows[edge_padding + screen_rows + edge_padding];
int16_t falling_shade_rows[edge_padding + screen_rows + edge_padding];
int16_t rising_x_rows[edge_padding + screen_rows + edge_padding];
int16_t rising_shade_rows[edge_padding + screen_rows + edge_padding];
int16_t* const falling_x = falling_x_rows + edge_padding;
int16_t* const falling_shade = falling_shade_rows + edge_padding;
int16_t* const rising_x = rising_x_rows + edge_padding;
int16_t* const rising_shade = rising_shade_rows + edge_padding;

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
bool read_corners(const Face& face, int32_t count, Corner* corner, CornerRows& rows) {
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

using RampsBy8 = void (*)(Ramp, Ramp, uint16_t, int16_t*, int16_t*);
using SpanBy16 = void (*)(uint8_t*, Ramp, uint16_t, const uint8_t*);

// The pixels of a span near the end of the buffer, where a whole chunk would
// reach past it, one by one.
bool fill_span_near_end(uint8_t* pixel, int32_t offset, Ramp ramp, int32_t width) {
  if (offset + width + span_chunk <= static_cast<int32_t>(sizeof back_buffer)) return false;
  for (int32_t k = 0; k < width; ++k) pixel[k] = static_cast<uint8_t>(ramp_at(ramp, static_cast<uint16_t>(k)));
  return true;
}

// An edge's rows from its top, top.y < bottom.y: its column and shade ramps.
struct EdgeRamps {
  int32_t dy;
  Ramp x, s;
};

EdgeRamps edge_ramps(Corner top, Corner bottom) {
  const int32_t dy = bottom.y - top.y;
  return {dy, make_ramp(top.x, quick_quotient(bottom.x - top.x, dy)),
          make_ramp(top.s, quick_quotient(bottom.s - top.s, dy))};
}

// A face's two sides through the edge arrays, 8 edge rows a step, then each
// row's span 16 pixels a step.
template <RampsBy8 ramps_by_8, SpanBy16 span_by_16>
struct NarrowSides {
  NarrowSides(int32_t /*top_row*/, int32_t /*lowest_row*/) {}

  static bool read_corners(const Face& face, int32_t count, Corner* corner, CornerRows& rows) {
    return ::read_corners(face, count, corner, rows);
  }

  // Rows top.y .. bottom.y - 1 of one edge, top.y < bottom.y.
  void falling(Corner top, Corner bottom) const {
    const EdgeRamps edge = edge_ramps(top, bottom);
    for (int32_t k = 0; k < edge.dy; k += edge_chunk)
      ramps_by_8(edge.x, edge.s, static_cast<uint16_t>(k), falling_x + top.y + k, falling_shade + top.y + k);
  }

  // The same rows, chunks counted up from the bottom; a ramp taken before its
  // start (k below 0, wrapping in 16 bits) gives rows that are written again.
  void rising(Corner top, Corner bottom) const {
    const EdgeRamps edge = edge_ramps(top, bottom);
    for (int32_t k = edge.dy - edge_chunk; k > -edge_chunk; k -= edge_chunk)
      ramps_by_8(edge.x, edge.s, static_cast<uint16_t>(k), rising_x + top.y + k, rising_shade + top.y + k);
  }

  // Pixels left .. right - 1 of a row, left < right, all on the screen, by whole
  // chunks of 16 bytes: a fixed shape of work without a branch per pixel.
  static void fill_span(int32_t row, int32_t left, int32_t left_s, int32_t right, int32_t right_s) {
    const int32_t width = right - left;
    const Ramp ramp = make_ramp(left_s, quick_quotient(right_s - left_s, width));
    const int32_t offset = row_offset[row] + left;
    uint8_t* pixel = back_buffer + offset;
    if (fill_span_near_end(pixel, offset, ramp, width)) return;
    const uint8_t* take = span_mask.take + screen_columns - width;
    span_by_16(pixel, ramp, 0, take);
    for (int32_t k = span_chunk; k < width; k += span_chunk)
      span_by_16(pixel + k, ramp, static_cast<uint16_t>(k), take + k);
  }

  void fill(int32_t top_row, int32_t bottom_row) const {
    for (int32_t r = top_row; r < bottom_row; ++r) {
      const int32_t fx = falling_x[r], rx = rising_x[r];
      const bool falling_on_left = fx < rx;
      const int32_t left = falling_on_left ? fx : rx;
      const int32_t right = falling_on_left ? rx : fx;
      const int32_t left_s = falling_on_left ? falling_shade[r] : rising_shade[r];
      const int32_t right_s = falling_on_left ? rising_shade[r] : falling_shade[r];
      if (left < right) fill_span(r, left, left_s, right, right_s);
    }
  }
};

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

using PortableSides = NarrowSides<ramps_by_8_portable, span_by_16_portable>;

#if defined(LORQUITH_SSE2_RAMPS)

using Sse2Sides = NarrowSides<ramps_by_8_sse2, span_by_16_sse2>;

// 256-bit vectors, 16 rows of 16 bits a step. A face of at most 16 rows is
// held in registers: lane i of each side's vectors is row top_row + i, taken
// from the edge that covers that row, which is the value the edge arrays hold
// there once every edge is walked. A taller face goes through the arrays, 16
// rows a step. Then 16 rows at a time their ends and shades are sorted by
// side in vectors, and each span is written 16 pixels a step; a row with an
// empty span is written back unchanged.
constexpr int32_t wide_chunk = 16;

__attribute__((target("avx2"))) inline __m256i sixteen_from(uint16_t k) {
  return _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(k)),
                          _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("avx2"))) inline __m256i ramp_by_16(Ramp ramp, __m256i k) {
  const __m256i start = _mm256_set1_epi16(static_cast<int16_t>(ramp.start));
  const __m256i whole_steps = _mm256_mullo_epi16(k, _mm256_set1_epi16(static_cast<int16_t>(ramp.high)));
  const __m256i carried = _mm256_mulhi_epu16(k, _mm256_set1_epi16(static_cast<int16_t>(ramp.low)));
  return _mm256_add_epi16(_mm256_add_epi16(start, whole_steps), carried);
}

__attribute__((target("avx2"))) inline void store_16(int16_t* out, __m256i values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
}

__attribute__((target("avx2"))) inline __m256i load_16(const int16_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) inline __m256i broadcast_16(const void* from) {
  return _mm256_broadcastw_epi16(_mm_loadu_si16(from));
}

// Up to 16 rows' spans, lane i row first + i: where each starts in back_buffer,
// its width, where its end mask starts in span_mask, its left end's shade and
// the rise to its right end's.
struct SpansBy16 {
  alignas(32) int32_t offset[wide_chunk];
  alignas(32) int16_t width[wide_chunk];
  alignas(32) int16_t mask_start[wide_chunk];
  alignas(32) int16_t left_s[wide_chunk];
  alignas(32) int16_t rise[wide_chunk];
};

// Pixels k .. k + 15 of a span at pixel, k in each lane of ks, where take is set.
__attribute__((target("avx2"), always_inline)) inline void write_chunk(uint8_t* pixel, const uint8_t* take, __m256i ks,
                                                                       __m256i start, __m256i high, __m256i low) {
  const __m256i shades =
      _mm256_add_epi16(_mm256_add_epi16(start, _mm256_mullo_epi16(ks, high)), _mm256_mulhi_epu16(ks, low));
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(shades), _mm256_extracti128_si256(shades, 1));
  __m128i* target = reinterpret_cast<__m128i*>(pixel);
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(take));
  _mm_storeu_si128(target, _mm_blendv_epi8(_mm_loadu_si128(target), bytes, mask));
}

// Each span 16 pixels a step; near_end says whether the rows may lie so low that
// a whole step past a span's end would leave the buffer.
template <bool near_end>
__attribute__((target("avx2"), always_inline)) inline void write_spans_by_16(const SpansBy16& spans, int32_t rows) {
  const __m256i first_ks = sixteen_from(0);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t span_width = spans.width[i];
    const Ramp ramp = make_ramp(spans.left_s[i], quick_quotient(spans.rise[i], span_width));
    const int32_t offset = spans.offset[i];
    uint8_t* pixel = back_buffer + offset;
    if (near_end && fill_span_near_end(pixel, offset, ramp, span_width)) continue;
    const uint8_t* take = span_mask.take + spans.mask_start[i];
    const __m256i start = broadcast_16(spans.left_s + i);
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(ramp.high));
    const __m256i low = _mm256_set1_epi16(static_cast<int16_t>(ramp.low));
    write_chunk(pixel, take, first_ks, start, high, low);
    // Most spans of a frame are 16 pixels wide or less.
    if (span_width <= wide_chunk) continue;
    __m256i ks = first_ks;
    for (int32_t k = wide_chunk; k < span_width; k += wide_chunk) {
      ks = _mm256_add_epi16(ks, _mm256_set1_epi16(wide_chunk));
      write_chunk(pixel + k, take + k, ks, start, high, low);
    }
  }
}

// Rows first .. end - 1, at most 16; lane i of the vectors is row first + i.
__attribute__((target("avx2"))) void fill_rows_by_16(int32_t first, int32_t end, __m256i fx, __m256i rx, __m256i fs,
                                                     __m256i rs) {
  SpansBy16 spans;
  const __m256i falling_on_left = _mm256_cmpgt_epi16(rx, fx);
  const __m256i lx = _mm256_min_epi16(fx, rx);
  const __m256i ls = _mm256_blendv_epi8(rs, fs, falling_on_left);
  const __m256i widths = _mm256_sub_epi16(_mm256_max_epi16(fx, rx), lx);
  store_16(spans.width, widths);
  store_16(spans.mask_start, _mm256_sub_epi16(_mm256_set1_epi16(screen_columns), widths));
  store_16(spans.left_s, ls);
  store_16(spans.rise, _mm256_sub_epi16(_mm256_blendv_epi8(fs, rs, falling_on_left), ls));
  const int32_t rows = end - first;
  if (first + wide_chunk <= screen_rows) {
    // Sixteen rows' offsets at once, each left end widened to 32 bits.
    const __m256i* row_starts = reinterpret_cast<const __m256i*>(row_offset + first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(spans.offset),
                       _mm256_add_epi32(_mm256_loadu_si256(row_starts),
                                        _mm256_cvtepi16_epi32(_mm256_castsi256_si128(lx))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(spans.offset + 8),
                       _mm256_add_epi32(_mm256_loadu_si256(row_starts + 1),
                                        _mm256_cvtepi16_epi32(_mm256_extracti128_si256(lx, 1))));
  } else {
    alignas(32) int16_t left[wide_chunk];
    store_16(left, lx);
    for (int32_t i = 0; i < rows; ++i) spans.offset[i] = row_offset[first + i] + left[i];
  }
  // Every span above the last row leaves room for a whole chunk after it.
  if (end < screen_rows) {
    write_spans_by_16<false>(spans, rows);
  } else {
    write_spans_by_16<true>(spans, rows);
  }
}

struct WideSides {
  bool in_registers;
  __m256i rows, falling_xs, falling_ss, rising_xs, rising_ss;

  // read_corners with each corner moved as 16 bytes and its range checked as
  // one unsigned comparison of its four values (the depth's limit lets any pass).
  __attribute__((target("avx2"))) static bool read_corners(const Face& face, int32_t count, Corner* corner,
                                                           CornerRows& rows) {
    const __m128i limits = _mm_setr_epi32(screen_columns, screen_rows, -1, quick_shade_limit - 1);
    __m128i within = _mm_set1_epi32(-1);
    int32_t top = 0;
    int32_t top_row = vertices[face.index[0]].sy;
    int32_t lowest_row = top_row;
    for (int32_t i = 0; i < count; ++i) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&vertices[face.index[i]].sx));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(corner + i), values);
      within = _mm_and_si128(within, _mm_cmpeq_epi32(_mm_max_epu32(values, limits), limits));
      const int32_t row = _mm_extract_epi32(values, 1);
      if (row < top_row) top = i, top_row = row;
      if (row > lowest_row) lowest_row = row;
    }
    rows = {top, top_row, lowest_row};
    return _mm_movemask_epi8(within) == 0xFFFF;
  }

  __attribute__((target("avx2"))) WideSides(int32_t top_row, int32_t lowest_row)
      : in_registers(lowest_row - top_row <= wide_chunk),
        rows(sixteen_from(static_cast<uint16_t>(top_row))),
        falling_xs(_mm256_setzero_si256()),
        falling_ss(_mm256_setzero_si256()),
        rising_xs(_mm256_setzero_si256()),
        rising_ss(_mm256_setzero_si256()) {}

  // The edge's rows into the lanes it covers.
  __attribute__((target("avx2"))) void into_lanes(const EdgeRamps& edge, Corner top, __m256i& xs, __m256i& ss) {
    const __m256i ks = _mm256_sub_epi16(rows, _mm256_set1_epi16(static_cast<int16_t>(top.y)));
    const __m256i last_k = _mm256_set1_epi16(static_cast<int16_t>(edge.dy - 1));
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_setzero_si256(), ks), _mm256_cmpgt_epi16(ks, last_k));
    xs = _mm256_blendv_epi8(ramp_by_16(edge.x, ks), xs, outside);
    ss = _mm256_blendv_epi8(ramp_by_16(edge.s, ks), ss, outside);
  }

  __attribute__((target("avx2"))) void falling(Corner top, Corner bottom) {
    const EdgeRamps edge = edge_ramps(top, bottom);
    if (in_registers) {
      into_lanes(edge, top, falling_xs, falling_ss);
      return;
    }
    for (int32_t k = 0; k < edge.dy; k += wide_chunk) {
      const __m256i ks = sixteen_from(static_cast<uint16_t>(k));
      store_16(falling_x + top.y + k, ramp_by_16(edge.x, ks));
      store_16(falling_shade + top.y + k, ramp_by_16(edge.s, ks));
    }
  }

  __attribute__((target("avx2"))) void rising(Corner top, Corner bottom) {
    const EdgeRamps edge = edge_ramps(top, bottom);
    if (in_registers) {
      into_lanes(edge, top, rising_xs, rising_ss);
      return;
    }
    for (int32_t k = edge.dy - wide_chunk; k > -wide_chunk; k -= wide_chunk) {
      const __m256i ks = sixteen_from(static_cast<uint16_t>(k));
      store_16(rising_x + top.y + k, ramp_by_16(edge.x, ks));
      store_16(rising_shade + top.y + k, ramp_by_16(edge.s, ks));
    }
  }

  __attribute__((target("avx2"))) void fill(int32_t top_row, int32_t bottom_row) const {
    if (in_registers) {
      fill_rows_by_16(top_row, bottom_row, falling_xs, rising_xs, falling_ss, rising_ss);
      return;
    }
    for (int32_t first = top_row; first < bottom_row; first += wide_chunk) {
      fill_rows_by_16(first, bottom_row - first < wide_chunk ? bottom_row : first + wide_chunk,
                      load_16(falling_x + first), load_16(rising_x + first), load_16(falling_shade + first),
                      load_16(rising_shade + first));
    }
  }
};

__attribute__((target("avx2"), flatten)) bool draw_quick_face_avx2(const Face& face) {
  return draw_quick_face_with<WideSides>(face);
}

// One call for the frame's faces: the AVX2 state is set up once, not a face at a time.
__attribute__((target("avx2"), flatten)) void draw_faces_avx2(const int32_t* numbers, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    const Face& face = faces[numbers[n]];
    if (!draw_quick_face_with<WideSides>(face)) draw_polygon(face);
  }
}

bool avx2_runs_here() {
  static const bool runs = __builtin_cpu_supports("avx2");
  return runs;
}
#endif

}  // namespace

bool quick_form_available(QuickForm form) {
  switch (form) {
    case QuickForm::portable: return true;
#if defined(LORQUITH_SSE2_RAMPS)
    case QuickForm::sse2: return true;
    case QuickForm::avx2: return avx2_runs_here();
#else
    case QuickForm::sse2:
    case QuickForm::avx2: return false;
#endif
  }
  return false;
}

bool draw_quick_face_as(QuickForm form, const Face& face) {
  if (!quick_form_available(form)) return false;
  switch (form) {
    case QuickForm::portable: return draw_quick_face_with<PortableSides>(face);
#if defined(LORQUITH_SSE2_RAMPS)
    case QuickForm::sse2: return draw_quick_face_with<Sse2Sides>(face);
    case QuickForm::avx2: return draw_quick_face_avx2(face);
#else
    case QuickForm::sse2:
    case QuickForm::avx2: return false;
#endif
  }
  return false;
}

void draw_faces(const int32_t* numbers, int32_t count) {
#if defined(LORQUITH_SSE2_RAMPS)
  if (avx2_runs_here()) {
    draw_faces_avx2(numbers, count);
    return;
  }
#endif
  for (int32_t n = 0; n < count; ++n) draw_face(faces[numbers[n]]);
}

void draw_face(const Face& face) {
#if defined(LORQUITH_SSE2_RAMPS)
  const bool drawn = avx2_runs_here() ? draw_quick_face_avx2(face) : draw_quick_face_with<Sse2Sides>(face);
#else
  const bool drawn = draw_quick_face_with<PortableSides>(face);
#endif
  if (!drawn) draw_polygon(face);
}
