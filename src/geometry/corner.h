// The plain code of one corner's way through a frame: its turn, its projection
// and its shade, and the loops that run them over a range of corners. The
// references run them over every corner; the AVX2 code over those its blocks
// of eight leave.
#pragma once
#include <cstdint>

#include "geometry/rotation.h"
#include "geometry/screen_box.h"
#include "scene/scene.h"

// sx, sy and depth of one corner from rx, ry, rz and the view offset.
void project_vertex(Vertex& v);
// The perspective division of project_vertex: numerator * 65536 / divisor truncated,
// exact within |numerator| < 128 |divisor|, saturated beyond; D = 0 counts as just in
// front of the centre, and 0 / 0 is 0.
Fixed projection_quotient(Fixed numerator, Fixed divisor);
// The box widened to take in v's screen position.
ScreenBox widened(ScreenBox box, const Vertex& v);
// One corner's shade from its turned normal and the light.
int32_t corner_shade(const Vertex& v);

// Corners first .. end - 1, one after the other: rx, ry, rz from x, y, z, then
// sx, sy and depth; returns box widened by every one of them.
ScreenBox turn_and_project_corners(const Rotation& rotation, int32_t first, int32_t end, ScreenBox box);
// rnx, rny, rnz from nx, ny, nz.
void turn_corner_normals(const Rotation& rotation, int32_t first, int32_t end);
// shade from rnx, rny, rnz.
void shade_corners(int32_t first, int32_t end);
