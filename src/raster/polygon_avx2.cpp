#include "raster/polygon_avx2.h"

#include "geometry/avx512_code.h"
#include "geometry/processor_form.h"

#if defined(LORQUITH_AVX2_FORM)
#include <immintrin.h>

#include "geometry/tables.h"
#include "raster/polygon.h"
#include "raster/quick_polygon_parts.h"

namespace {

using namespace quick_fill;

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

// The spans of the faces drawn so far and not yet written, in painter's order,
// each row's values at the same place in every array: written in one loop at
// the end of the list of faces (or before a face draw_polygon draws, or once
// the list may not hold another face), so that a face's last row does not end
// a loop of its own. A face adds at most 200 rows, and a block of 16 is stored
// whole, so the arrays hold 16 rows more than the list.
constexpr int32_t most_listed_spans = 4096;
struct FrameSpans {
  int32_t count;
  int32_t offset[most_listed_spans + wide_chunk];
  int16_t width[most_listed_spans + wide_chunk];
  int16_t left_s[most_listed_spans + wide_chunk];
  int16_t rise[most_listed_spans + wide_chunk];
};
FrameSpans listed_spans;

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

// Each listed span 16 pixels a step, then the list is empty. A span near the
// end of the buffer, where a whole step past its end would leave it, goes
// pixel by pixel.
__attribute__((target("avx2"))) void write_listed_spans() {
  const FrameSpans& spans = listed_spans;
  const __m256i first_ks = sixteen_from(0);
  for (int32_t i = 0; i < spans.count; ++i) {
    const int32_t span_width = spans.width[i];
    const Ramp ramp = make_ramp(spans.left_s[i], quick_quotient(spans.rise[i], span_width));
    const int32_t offset = spans.offset[i];
    uint8_t* pixel = back_buffer + offset;
    if (fill_span_near_end(pixel, offset, ramp, span_width)) continue;
    const uint8_t* take = span_mask.take + screen_columns - span_width;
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
  listed_spans.count = 0;
}

// Pixels k .. k + 31 of a span, k in each lane of ks, as bytes.
AVX512_INLINE __m256i bytes_of_32(
    __m512i ks, __m512i start, __m512i high, __m512i low) {
  return _mm512_cvtepi16_epi8(
      _mm512_add_epi16(_mm512_add_epi16(start, _mm512_mullo_epi16(ks, high)), _mm512_mulhi_epu16(ks, low)));
}

// The same with AVX-512, 32 pixels a step: each step's pixels narrowed from
// 16 bits to bytes (every shade of a span is a byte already) and stored under a
// mask of the pixels left in the span, so no pixel past it is read or written,
// near the end of the buffer too.
AVX512_CODE void write_listed_spans_avx512() {
  constexpr int32_t step = 32;
  const FrameSpans& spans = listed_spans;
  const __m512i first_ks = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                            13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  for (int32_t i = 0; i < spans.count; ++i) {
    const int32_t span_width = spans.width[i];
    const Ramp ramp = make_ramp(spans.left_s[i], quick_quotient(spans.rise[i], span_width));
    uint8_t* pixel = back_buffer + spans.offset[i];
    const __m512i start = _mm512_set1_epi16(static_cast<int16_t>(ramp.start));
    const __m512i high = _mm512_set1_epi16(static_cast<int16_t>(ramp.high));
    const __m512i low = _mm512_set1_epi16(static_cast<int16_t>(ramp.low));
    __m512i ks = first_ks;
    int32_t k = 0;
    // Most spans of a frame are 32 pixels wide or less: only the last step.
    for (; k + step < span_width; k += step) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel + k), bytes_of_32(ks, start, high, low));
      ks = _mm512_add_epi16(ks, _mm512_set1_epi16(step));
    }
    // 0 .. 32 pixels left; bzhi keeps that many low bits.
    const __mmask32 in_span = _cvtu32_mask32(_bzhi_u32(0xFFFFFFFFu, static_cast<uint32_t>(span_width - k)));
    _mm256_mask_storeu_epi8(pixel + k, in_span, bytes_of_32(ks, start, high, low));
  }
  listed_spans.count = 0;
}

// Rows first .. end - 1, at most 16, onto the span list; lane i of the
// vectors is row first + i. A row with an empty span is listed with width 0.
__attribute__((target("avx2"))) void list_rows_by_16(int32_t first, int32_t end, __m256i fx, __m256i rx, __m256i fs,
                                                     __m256i rs) {
  FrameSpans& spans = listed_spans;
  const int32_t at = spans.count;
  const __m256i falling_on_left = _mm256_cmpgt_epi16(rx, fx);
  const __m256i lx = _mm256_min_epi16(fx, rx);
  const __m256i ls = _mm256_blendv_epi8(rs, fs, falling_on_left);
  store_16(spans.width + at, _mm256_sub_epi16(_mm256_max_epi16(fx, rx), lx));
  store_16(spans.left_s + at, ls);
  store_16(spans.rise + at, _mm256_sub_epi16(_mm256_blendv_epi8(fs, rs, falling_on_left), ls));
  const int32_t rows = end - first;
  if (first + wide_chunk <= screen_rows) {
    // Sixteen rows' offsets at once, each left end widened to 32 bits.
    const __m256i* row_starts = reinterpret_cast<const __m256i*>(row_offset + first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(spans.offset + at),
                        _mm256_add_epi32(_mm256_loadu_si256(row_starts),
                                         _mm256_cvtepi16_epi32(_mm256_castsi256_si128(lx))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(spans.offset + at + 8),
                        _mm256_add_epi32(_mm256_loadu_si256(row_starts + 1),
                                         _mm256_cvtepi16_epi32(_mm256_extracti128_si256(lx, 1))));
  } else {
    alignas(32) int16_t left[wide_chunk];
    store_16(left, lx);
    for (int32_t i = 0; i < rows; ++i) spans.offset[at + i] = row_offset[first + i] + left[i];
  }
  spans.count = at + rows;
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
      list_rows_by_16(top_row, bottom_row, falling_xs, rising_xs, falling_ss, rising_ss);
      return;
    }
    for (int32_t first = top_row; first < bottom_row; first += wide_chunk) {
      list_rows_by_16(first, bottom_row - first < wide_chunk ? bottom_row : first + wide_chunk,
                      load_16(falling_x + first), load_16(rising_x + first), load_16(falling_shade + first),
                      load_16(rising_shade + first));
    }
  }
};

// The span writer of a form: AVX-512's for the AVX-512 form.
using SpanWriter = void (*)();
SpanWriter span_writer(QuickForm form) {
  return form == QuickForm::avx512 ? write_listed_spans_avx512 : write_listed_spans;
}

}  // namespace

__attribute__((target("avx2"), flatten)) bool draw_quick_face_avx2(const Face& face, QuickForm form) {
  const bool taken = draw_quick_face_with<WideSides>(face);
  span_writer(form)();
  return taken;
}

// One call for the frame's faces: the AVX2 state is set up once, not a face at
// a time, and the spans are written in one loop, before any face that
// draw_polygon draws and after the last.
__attribute__((target("avx2"), flatten)) void draw_faces_avx2(const int32_t* numbers, int32_t count) {
  const SpanWriter write_spans = span_writer(processor_form());
  for (int32_t n = 0; n < count; ++n) {
    const Face& face = faces[numbers[n]];
    if (listed_spans.count > most_listed_spans - screen_rows) write_spans();
    if (!draw_quick_face_with<WideSides>(face)) {
      write_spans();
      draw_polygon(face);
    }
  }
  write_spans();
}

#endif
