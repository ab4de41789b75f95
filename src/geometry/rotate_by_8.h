// The turn of every corner's position or normal, eight corners a step where the
// processor has 256-bit integer vectors; rotate_vector stays the reference.
#pragma once
#include "geometry/rotation.h"

// True where the vector code runs on this processor.
bool vector_rotation_available();

// rx, ry, rz of every vertex from x, y, z; exactly rotate_vector's results.
void rotate_positions_by_8(const Rotation& rotation);
// rnx, rny, rnz of every vertex from nx, ny, nz; exactly rotate_vector's results.
void rotate_normals_by_8(const Rotation& rotation);
