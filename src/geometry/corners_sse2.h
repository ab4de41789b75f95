// The normals' turn and the shades four corners a step with 128-bit integer
// vectors: the page's SSE2 form (LORQUITH_SSE2_CORNERS) runs them; natively the
// tests call them. Each gives exactly what the plain code of geometry/corner.h gives.
#pragma once

#include "geometry/processor_form.h"
#include "geometry/rotation.h"

#if defined(LORQUITH_SSE2_FORM)
// rnx, rny, rnz of every vertex.
void rotate_normals_sse2(const Rotation& rotation);
// shade of every vertex from rnx, rny, rnz and the light.
void shade_vertices_sse2();
// Both of the last two in one pass over the vertices.
void rotate_normals_and_shade_sse2(const Rotation& rotation);
#endif
