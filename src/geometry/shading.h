// Per-frame rotation of the corner normals and the shade of every corner.
#pragma once

// One corner after the other (geometry/corner.h): the references.
void rotate_normals_reference();
void shade_vertices_reference();

// The same, eight corners a step where AVX2 is the processor form, four where
// SSE2 is and LORQUITH_SSE2_CORNERS (geometry/processor_form.h) holds.
void rotate_normals();
void shade_vertices();
// rotate_normals then shade_vertices, in one pass with AVX2 or SSE2.
void rotate_normals_and_shade();
