// The per-corner stages sixteen corners a step with AVX-512's 512-bit integer
// vectors (the 64-bit products eight a step): the turn of every position or
// normal, the projection, the shades, as corners_avx2.h's. Each gives exactly
// what the plain code of geometry/corner.h gives.
#pragma once
#include <cstdint>

#include "geometry/processor_form.h"
#include "geometry/rotation.h"
#include "geometry/screen_box.h"

#if defined(LORQUITH_AVX512_FORM)
// rx, ry, rz and then sx, sy, depth of every vertex; the box of all corners,
// from rows 200..0 and columns 320..0, not limited to the screen.
ScreenBox turn_and_project_avx512(const Rotation& rotation);
// rnx, rny, rnz of every vertex.
void rotate_normals_avx512(const Rotation& rotation);
// shade of every vertex from rnx, rny, rnz and the light.
void shade_vertices_avx512();
// Both of the last two in one pass over the vertices.
void rotate_normals_and_shade_avx512(const Rotation& rotation);
#endif

// The projection's reciprocal of m as the AVX-512 passes find it (the same
// steps as projection_reciprocal's, eight lanes a step); 0 where AVX-512 does
// not run. For the tests.
uint32_t projection_reciprocal_avx512(uint32_t m);
