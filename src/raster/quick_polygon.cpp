#include "raster/quick_polygon.h"

#include "geometry/processor_form.h"
#include "geometry/tables.h"
#include "raster/polygon.h"
#include "raster/polygon_avx2.h"
#include "raster/polygon_scalar.h"
#include "raster/quick_polygon_parts.h"

#if defined(LORQUITH_SSE2_FORM)
#include <emmintrin.h>
#endif

namespace {

using namespace quick_fill;

using RampsBy8 = void (*)(Ramp, Ramp, uint16_t, int16_t*, int16_t*);
using SpanBy16 = void (*)(uint8_t*, Ramp, uint16_t, const uint8_t*);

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

// Pixels k .. k + 15 of a span at out, where take (from span_mask) is set;
// the others are written back as they were.
void span_by_16_portable(uint8_t* out, Ramp ramp, uint16_t k, const uint8_t* take) {
  for (int32_t j = 0; j < span_chunk; ++j) {
    const uint8_t value = static_cast<uint8_t>(ramp_at(ramp, static_cast<uint16_t>(k + j)));
    out[j] = take[j] != 0 ? value : out[j];
  }
}

// A face's two sides through the edge arrays, 8 edge rows a step, then each
// row's span 16 pixels a step.
template <RampsBy8 ramps_by_8, SpanBy16 span_by_16>
struct NarrowSides {
  NarrowSides(int32_t /*top_row*/, int32_t /*lowest_row*/) {}

  static bool read_corners(const Face& face, int32_t count, Corner* corner, CornerRows& rows) {
    return read_corners_in_range(face, count, corner, rows);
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
      const RowSpan span = row_span(r);
      if (span.left < span.right) fill_span(r, span.left, span.left_s, span.right, span.right_s);
    }
  }
};

using PortableSides = NarrowSides<ramps_by_8_portable, span_by_16_portable>;

#if defined(LORQUITH_SSE2_FORM)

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
using Sse2Sides = NarrowSides<ramps_by_8_sse2, span_by_16_sse2>;

#endif

// The form chosen, which is available here.
bool draw_quick_face_in(QuickForm form, const Face& face) {
  switch (form) {
    case QuickForm::portable: return draw_quick_face_with<PortableSides>(face);
    case QuickForm::scalar: return draw_quick_face_scalar(face);
    case QuickForm::sse2:
#if defined(LORQUITH_SSE2_FORM)
      return draw_quick_face_with<Sse2Sides>(face);
#else
      return false;
#endif
    case QuickForm::avx2:
    case QuickForm::avx512:
#if defined(LORQUITH_AVX2_FORM)
      return draw_quick_face_avx2(face, form);
#else
      return false;
#endif
  }
  return false;
}

}  // namespace

bool draw_quick_face_as(QuickForm form, const Face& face) {
  return quick_form_available(form) && draw_quick_face_in(form, face);
}

void draw_face(const Face& face) {
  if (!draw_quick_face_in(processor_form(), face)) draw_polygon(face);
}

void draw_faces(const int32_t* numbers, int32_t count) {
#if defined(LORQUITH_AVX2_FORM)
  if (has_avx2_vectors(processor_form())) {
    draw_faces_avx2(numbers, count);
    return;
  }
#endif
  for (int32_t n = 0; n < count; ++n) draw_face(faces[numbers[n]]);
}
