// The per-corner stages eight corners a step with AVX2's 256-bit integer
// vectors: the turn of every position or normal, the projection, the shades.
// Each gives exactly what the plain code of geometry/corner.h gives.
#pragma once
#include <cstdint>

#include "geometry/processor_form.h"
#include "geometry/rotation.h"
#include "geometry/screen_box.h"

#if defined(LORQUITH_AVX2_FORM)
// rx, ry, rz and then sx, sy, depth of every vertex; the box of all corners,
// from rows 200..0 and columns 320..0, not limited to the screen.
ScreenBox turn_and_project_avx2(const Rotation& rotation);
// rnx, rny, rnz of every vertex.
void rotate_normals_avx2(const Rotation& rotation);
// shade of every vertex from rnx, rny, rnz and the light.
void shade_vertices_avx2();
// Both of the last two in one pass over the vertices.
void rotate_normals_and_shade_avx2(const Rotation& rotation);
#endif

// 2^61 / m, to within 2^-28 of it, as the projection above finds it for a
// divisor's magnitude m shifted up to its top bit; 0 where AVX2 does not run.
// For the tests.
uint32_t projection_reciprocal(uint32_t m);
