// The scene store: the one object on show, its orientation and its view offset.
// Every stage reads and writes these records directly; nothing is passed around.
#pragma once
#include <cstdint>

constexpr int32_t max_vertices = 600;
constexpr int32_t max_faces = 300;
constexpr int32_t max_corners = 20;

struct Vertex {
  int32_t x, y, z;        // model position, Fixed, whole units
  int32_t rx, ry, rz;     // rotated position, Fixed
  int32_t nx, ny, nz;     // unit normal in model space, Fixed
  int32_t rnx, rny, rnz;  // rotated normal, Fixed
  int32_t sx, sy;         // projected screen column and row
  int32_t depth;          // whole part of rz + view_z, larger is nearer
  int32_t shade;          // palette index of this frame
};

struct Face {
  int32_t count;               // corners in use
  int32_t index[max_corners];  // vertex numbers, counter-clockwise from outside
  int32_t sort_key;            // depth key of this frame
  int32_t nx, ny, nz;          // unit normal in model space, Fixed
};

extern int32_t vertex_count;
extern Vertex vertices[max_vertices];
extern int32_t face_count;
extern Face faces[max_faces];

extern int32_t angle_x, angle_y, angle_z;  // 0..1023, applied in this order
extern int32_t view_x, view_y, view_z;     // whole model units

// Empties the store as at program start (for tools and tests that load more than once).
void clear_scene();
