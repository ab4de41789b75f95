// The per-corner stages eight corners a step, where the processor has 256-bit
// integer vectors: the turn of every position or normal, the projection, and the shades. The
// one-corner code they stand in for stays the reference.
#pragma once
#include <cstdint>

#include "geometry/rotation.h"
#include "geometry/transform.h"

// True where the vector code runs on this processor.
bool vector_corners_available();

// rx, ry, rz of every vertex from x, y, z; exactly rotate_vector's results.
void rotate_positions_by_8(const Rotation& rotation);
// rx, ry, rz and then sx, sy, depth of every vertex, as project_vertex gives them;
// the box of all corners, from rows 200..0 and columns 320..0, not limited to the screen.
ScreenBox turn_and_project_by_8(const Rotation& rotation);
// 2^61 / m, to within 2^-28 of it, as the projection above finds it for a
// divisor's magnitude m shifted up to its top bit; 0 where the vector code does
// not run. For the tests.
uint32_t projection_reciprocal(uint32_t m);
// rnx, rny, rnz of every vertex from nx, ny, nz; exactly rotate_vector's results.
void rotate_normals_by_8(const Rotation& rotation);
// shade of every vertex from rnx, rny, rnz and the light; exactly corner_shade's.
void shade_vertices_by_8();
// Both of the last two in one pass over the vertices.
void rotate_normals_and_shade_by_8(const Rotation& rotation);
