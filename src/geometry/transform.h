// Rotation and perspective projection of every corner, and the screen boxes.
#pragma once
#include <cstdint>

// Rows top..bottom and columns left..right, all inclusive; empty when top > bottom or left > right.
struct ScreenBox {
  int32_t top, bottom, left, right;
};

extern ScreenBox frame_box;  // this frame's corners, limited to the screen
extern ScreenBox dirty_box;  // what render_frame clears and copies

struct Vertex;

void transform_vertices();
// The same, one corner turned and projected after the other: the reference for transform_vertices.
void transform_vertices_reference();

// sx, sy and depth of one corner from rx, ry, rz and the view offset.
void project_vertex(Vertex& v);
// The box widened to take in v's screen position.
ScreenBox widened(ScreenBox box, const Vertex& v);
