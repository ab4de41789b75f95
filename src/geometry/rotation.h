// The one turn that serves both positions and normals: by angle_x, then angle_y,
// then angle_z, each product rounded on its own.
#pragma once
#include "geometry/fixed.h"
#include "geometry/tables.h"
#include "scene/scene.h"

struct Rotation {
  Fixed c1, s1;  // angle_x
  Fixed c2, s2;  // angle_y
  Fixed c3, s3;  // angle_z
};

struct FixedVector {
  Fixed x, y, z;
};

// Read once per frame, not per corner.
inline Rotation current_rotation() {
  return {cos_table[angle_x], sin_table[angle_x], cos_table[angle_y],
          sin_table[angle_y], cos_table[angle_z], sin_table[angle_z]};
}

// Both results of a step come from the values before it. The first step hands
// its results over exchanged (the turned y lands in z, the turned z in y), so on
// its own it is a reflection; the object's look depends on that, so it stays.
inline FixedVector rotate_vector(const Rotation& r, FixedVector v) {
  FixedVector out;
  out.y = wrapping_add(fixed_mul(v.y, r.s1), fixed_mul(v.z, r.c1));
  out.z = wrapping_sub(fixed_mul(v.y, r.c1), fixed_mul(v.z, r.s1));
  out.x = v.x;

  const Fixed x2 = wrapping_sub(fixed_mul(out.x, r.c2), fixed_mul(out.z, r.s2));
  out.z = wrapping_add(fixed_mul(out.x, r.s2), fixed_mul(out.z, r.c2));
  out.x = x2;

  const Fixed x3 = wrapping_sub(fixed_mul(out.x, r.c3), fixed_mul(out.y, r.s3));
  out.y = wrapping_add(fixed_mul(out.x, r.s3), fixed_mul(out.y, r.c3));
  out.x = x3;
  return out;
}
