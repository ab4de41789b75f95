/*
 * Defines the scene's fixed global arrays and zeroes them whole, records past the counts included,
 * with angles and view offsets.
 */
#include "scene/scene.h"

#include <cstring>

int32_t vertex_count;
Vertex vertices[max_vertices];
int32_t face_count;
Face faces[max_faces];

int32_t angle_x, angle_y, angle_z;
int32_t view_x, view_y, view_z;

void clear_scene() {
  vertex_count = 0;
  face_count = 0;
  std::memset(vertices, 0, sizeof vertices);
  std::memset(faces, 0, sizeof faces);
  angle_x = angle_y = angle_z = 0;
  view_x = view_y = view_z = 0;
}
