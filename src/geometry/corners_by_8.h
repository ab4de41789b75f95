// The per-corner stages eight corners a step, where the processor has 256-bit
// integer vectors: the turn of every position or normal, and the shades. The
// one-corner code they stand in for stays the reference.
#pragma once
#include "geometry/rotation.h"

// True where the vector code runs on this processor.
bool vector_corners_available();

// rx, ry, rz of every vertex from x, y, z; exactly rotate_vector's results.
void rotate_positions_by_8(const Rotation& rotation);
// rnx, rny, rnz of every vertex from nx, ny, nz; exactly rotate_vector's results.
void rotate_normals_by_8(const Rotation& rotation);
// shade of every vertex from rnx, rny, rnz and the light; exactly corner_shade's.
void shade_vertices_by_8();
// Both of the last two in one pass over the vertices.
void rotate_normals_and_shade_by_8(const Rotation& rotation);
