#include "raster/frame.h"

#include <cstring>

#include "geometry/processor_form.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "raster/polygon.h"
#include "raster/quick_polygon.h"
#include "raster/visibility.h"
#include "vga/display.h"

#if defined(LORQUITH_AVX2_FORM)
#include <immintrin.h>
#elif defined(LORQUITH_SSE2_FORM)
#include <emmintrin.h>
#endif

namespace {

void clear_box(const ScreenBox& box, int32_t width) {
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    std::memset(back_buffer + row_offset[r] + box.left, 0, static_cast<size_t>(width));
  }
}

#if defined(LORQUITH_SSE2_FORM)
// Rows 16 bytes or wider in 16-byte steps, the last one ending at the row's
// end: a library call a row costs more, the more so on the page.
template <class Step>
void rows_by_16(const ScreenBox& box, int32_t width, Step step) {
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    const int32_t offset = row_offset[r] + box.left;
    int32_t k = 0;
    for (; k + 16 <= width; k += 16) step(offset + k);
    if (k < width) step(offset + width - 16);
  }
}

void clear_box_by_16(const ScreenBox& box, int32_t width) {
  rows_by_16(box, width, [](int32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(back_buffer + at), _mm_setzero_si128());
  });
}

void copy_box_by_16(const ScreenBox& box, int32_t width) {
  rows_by_16(box, width, [](int32_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(back_buffer + at)));
  });
}
#endif

// dirty_box holds the last frame's box widened by this one's, always within
// the screen, so these rows and columns cover every pixel either frame drew.
void clear_dirty_box() {
  const ScreenBox box = dirty_box;
  if (box.left > box.right) return;
  const int32_t width = box.right - box.left + 1;
#if defined(LORQUITH_SSE2_FORM)
  if (width >= 16 && processor_form() == QuickForm::sse2) {
    clear_box_by_16(box, width);
    return;
  }
#endif
  clear_box(box, width);
}

void copy_box(const ScreenBox& box, int32_t width) {
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    const int32_t offset = row_offset[r] + box.left;
    std::memcpy(screen + offset, back_buffer + offset, static_cast<size_t>(width));
  }
}

#if defined(LORQUITH_AVX2_FORM)
// The copy of rows 32 bytes or wider, in 32-byte steps, the last one ending at
// the row's end. The library call a row cost more here: about 0.5 us a frame.
__attribute__((target("avx2"))) void copy_wide_box(const ScreenBox& box, int32_t width) {
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    const int32_t offset = row_offset[r] + box.left;
    uint8_t* to = screen + offset;
    const uint8_t* from = back_buffer + offset;
    int32_t k = 0;
    for (; k + 32 <= width; k += 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
    }
    if (k < width) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + width - 32),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + width - 32)));
    }
  }
}
#endif

void copy_dirty_box() {
  const ScreenBox box = dirty_box;
  if (box.left > box.right) return;
  const int32_t width = box.right - box.left + 1;
#if defined(LORQUITH_AVX2_FORM)
  if (width >= 32 && has_avx2_vectors(processor_form())) {
    copy_wide_box(box, width);
    return;
  }
#endif
#if defined(LORQUITH_SSE2_FORM)
  if (width >= 16 && processor_form() == QuickForm::sse2) {
    copy_box_by_16(box, width);
    return;
  }
#endif
  copy_box(box, width);
}

void cull_and_sort_faces_reference() {
  cull_faces();
  sort_faces_reference();
}

void shaded_already() {}

void draw_visible_faces() { draw_faces(visible_faces, visible_count); }

void draw_visible_faces_reference() {
  for (int32_t n = 0; n < visible_count; ++n) draw_polygon(faces[visible_faces[n]]);
}

template <void (*cull_and_sort)(), void (*shade)(), void (*draw_all)()>
void compose_frame() {
  clear_dirty_box();
  cull_and_sort();
  shade();
  draw_all();
  copy_dirty_box();
  dirty_box = frame_box;
}

}  // namespace

void render_frame() { compose_frame<cull_and_sort_faces, shade_vertices, draw_visible_faces>(); }

void render_shaded_frame() { compose_frame<cull_and_sort_faces, shaded_already, draw_visible_faces>(); }

void render_frame_reference() {
  compose_frame<cull_and_sort_faces_reference, shade_vertices_reference, draw_visible_faces_reference>();
}
