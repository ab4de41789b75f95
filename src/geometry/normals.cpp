#include "geometry/normals.h"

#include <cmath>

#include "scene/scene.h"

Fixed light_x, light_y, light_z;

namespace {

constexpr double fixed_to_double = 1.0 / 65536;

double to_double(Fixed value) { return value * fixed_to_double; }

struct Direction {
  double x, y, z;
};

struct UnitNormal {
  Fixed x, y, z;
};

// Divides by the length, then scales: that order is part of the result.
// A zero length (collinear corners, a corner nobody lists, normals that cancel)
// has no direction; it becomes the zero vector rather than 0/0.
UnitNormal to_unit_normal(Direction d) {
  const double length = std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
  if (!(length > 0.0)) return {0, 0, 0};
  return {static_cast<Fixed>(d.x / length * 65536.0), static_cast<Fixed>(d.y / length * 65536.0),
          static_cast<Fixed>(d.z / length * 65536.0)};
}

void compute_face_normal(Face& face) {
  const Vertex& p0 = vertices[face.index[0]];
  const Vertex& p1 = vertices[face.index[1]];
  const Vertex& p2 = vertices[face.index[2]];
  const double ux = to_double(p0.x) - to_double(p1.x);
  const double uy = to_double(p0.y) - to_double(p1.y);
  const double uz = to_double(p0.z) - to_double(p1.z);
  const double wx = to_double(p0.x) - to_double(p2.x);
  const double wy = to_double(p0.y) - to_double(p2.y);
  const double wz = to_double(p0.z) - to_double(p2.z);
  const Direction n = {uy * wz - uz * wy, uz * wx - ux * wz, ux * wy - uy * wx};
  const UnitNormal unit = to_unit_normal(n);
  face.nx = unit.x;
  face.ny = unit.y;
  face.nz = unit.z;
}

// Every listing counts: a face that names the corner twice adds its normal twice.
void compute_vertex_normal(int32_t v) {
  Direction sum = {0.0, 0.0, 0.0};
  int32_t listings = 0;
  for (int32_t f = 0; f < face_count; ++f) {
    const Face& face = faces[f];
    for (int32_t s = 0; s < face.count; ++s) {
      if (face.index[s] != v) continue;
      sum.x += to_double(face.nx);
      sum.y += to_double(face.ny);
      sum.z += to_double(face.nz);
      ++listings;
    }
  }
  if (listings > 0) {
    const double k = listings;
    sum.x = sum.x / k;
    sum.y = sum.y / k;
    sum.z = sum.z / k;
  }
  const UnitNormal unit = to_unit_normal(sum);
  vertices[v].nx = unit.x;
  vertices[v].ny = unit.y;
  vertices[v].nz = unit.z;
}

}  // namespace

void compute_normals() {
  for (int32_t f = 0; f < face_count; ++f) compute_face_normal(faces[f]);
  for (int32_t v = 0; v < vertex_count; ++v) compute_vertex_normal(v);
}

void init_light() {
  const double length = std::sqrt(300.0);
  const Fixed component = static_cast<Fixed>(-10.0 / length * 65536.0);
  light_x = component;
  light_y = component;
  light_z = component;
}
