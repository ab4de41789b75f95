/*
 * Routes the turn of the normals and the shading to the code for the current processor form. Each
 * entry point returns after the first compiled-in form that matches; the others fall through to
 * the plain reference code. Shades come from the turned normals, so rotate_normals must run before
 * shade_vertices whenever the angles change.
 */
#include "geometry/shading.h"

#include "geometry/corner.h"
#include "geometry/corners_avx2.h"
#include "geometry/corners_avx512.h"
#include "geometry/corners_sse2.h"
#include "geometry/processor_form.h"
#include "geometry/rotation.h"

void rotate_normals_reference() { turn_corner_normals(current_rotation(), 0, vertex_count); }

void shade_vertices_reference() { shade_corners(0, vertex_count); }

void rotate_normals() {
#if defined(LORQUITH_AVX512_FORM)
  if (processor_form() == QuickForm::avx512) {
    rotate_normals_avx512(current_rotation());
    return;
  }
#endif
#if defined(LORQUITH_AVX2_FORM)
  if (processor_form() == QuickForm::avx2) {
    rotate_normals_avx2(current_rotation());
    return;
  }
#endif
#if defined(LORQUITH_SSE2_CORNERS)
  // Where LORQUITH_SSE2_CORNERS is not defined this test is absent, and the sse2 form runs the
  // reference below.
  if (processor_form() == QuickForm::sse2) {
    rotate_normals_sse2(current_rotation());
    return;
  }
#endif
  rotate_normals_reference();
}

void shade_vertices() {
#if defined(LORQUITH_AVX512_FORM)
  if (processor_form() == QuickForm::avx512) {
    shade_vertices_avx512();
    return;
  }
#endif
#if defined(LORQUITH_AVX2_FORM)
  if (processor_form() == QuickForm::avx2) {
    shade_vertices_avx2();
    return;
  }
#endif
#if defined(LORQUITH_SSE2_CORNERS)
  if (processor_form() == QuickForm::sse2) {
    shade_vertices_sse2();
    return;
  }
#endif
  shade_vertices_reference();
}

// The vector forms read the rotation once and hand it to a single pass; the fallback makes two
// passes, turning first.
void rotate_normals_and_shade() {
#if defined(LORQUITH_AVX512_FORM)
  if (processor_form() == QuickForm::avx512) {
    rotate_normals_and_shade_avx512(current_rotation());
    return;
  }
#endif
#if defined(LORQUITH_AVX2_FORM)
  if (processor_form() == QuickForm::avx2) {
    rotate_normals_and_shade_avx2(current_rotation());
    return;
  }
#endif
#if defined(LORQUITH_SSE2_CORNERS)
  if (processor_form() == QuickForm::sse2) {
    rotate_normals_and_shade_sse2(current_rotation());
    return;
  }
#endif
  rotate_normals_reference();
  shade_vertices_reference();
}
