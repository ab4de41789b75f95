/*
 * Turns vertex normals and derives shades from them, choosing at each call between the
 * eight-at-a-time code and the plain loops here. A shade is computed from the turned normal stored
 * in the vertex, so the turn must come first in every frame.
 */
#include "geometry/shading.h"

#include "geometry/fixed.h"
#include "geometry/normals.h"
#include "geometry/corners_by_8.h"
#include "geometry/rotation.h"
#include "scene/scene.h"

void rotate_normals() {
  if (vector_corners_available()) {
    rotate_normals_by_8(current_rotation());
  } else {
    rotate_normals_reference();
  }
}

void rotate_normals_and_shade() {
  if (vector_corners_available()) {
    rotate_normals_and_shade_by_8(current_rotation());
  } else {
    rotate_normals_reference();
    shade_vertices_reference();
  }
}

void rotate_normals_reference() {
  const Rotation rotation = current_rotation();
  for (int32_t i = 0; i < vertex_count; ++i) {
    Vertex& v = vertices[i];
    const FixedVector turned = rotate_vector(rotation, {v.nx, v.ny, v.nz});
    v.rnx = turned.x;
    v.rny = turned.y;
    v.rnz = turned.z;
  }
}

// 80 + floor(d / 1024), unclamped: the ramp 16..143 holds every unit normal, and
// only rounding at the two ends reaches 15 or 144.
int32_t corner_shade(const Vertex& v) {
  const Fixed d = wrapping_add(
      wrapping_add(fixed_mul(v.rnx, light_x), fixed_mul(v.rny, light_y)), fixed_mul(v.rnz, light_z));
  // 4194304 is 64 in 16.16, so d is multiplied by 64 before the floor: d = -65536 gives -64 and
  // shade 16, d = 65535 gives 63 and shade 143.
  return 80 + whole_part(fixed_mul(d, 4194304));
}

void shade_vertices() {
  if (vector_corners_available()) {
    shade_vertices_by_8();
  } else {
    shade_vertices_reference();
  }
}

void shade_vertices_reference() {
  for (int32_t i = 0; i < vertex_count; ++i) vertices[i].shade = corner_shade(vertices[i]);
}
