#include "shapes.h"

#include <cmath>
#include <numbers>

namespace {

int32_t whole(double value) { return static_cast<int32_t>(std::lround(value)); }

int32_t pick(int32_t given, int32_t fallback) { return given != 0 ? given : fallback; }

// The worked example: the corners of a cube that a tetrahedron takes, at +-size.
void make_tetrahedron(int32_t s, Object& object) {
  object.vertices = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
  object.faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
}

void make_cube(int32_t s, Object& object) {
  // Vertex number bits: 4 is +x, 2 is +y, 1 is +z.
  for (int32_t i = 0; i < 8; ++i) object.vertices.push_back({i & 4 ? s : -s, i & 2 ? s : -s, i & 1 ? s : -s});
  object.faces = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
}

void make_octahedron(int32_t s, Object& object) {
  object.vertices = {{s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, -s, 0}, {0, 0, s}, {0, 0, -s}};
  object.faces = {{0, 2, 4}, {0, 5, 2}, {0, 4, 3}, {0, 3, 5}, {1, 4, 2}, {1, 2, 5}, {1, 3, 4}, {1, 5, 3}};
}

void make_icosahedron(int32_t s, Object& object) {
  // Three golden rectangles; each corner at distance s from the centre.
  const double phi = (1 + std::sqrt(5.0)) / 2;
  const double a = s / std::sqrt(1 + phi * phi);
  const double b = a * phi;
  const double p[12][3] = {{-a, b, 0}, {a, b, 0}, {-a, -b, 0}, {a, -b, 0}, {0, -a, b}, {0, a, b},
                           {0, -a, -b}, {0, a, -b}, {b, 0, -a}, {b, 0, a}, {-b, 0, -a}, {-b, 0, a}};
  for (const auto& c : p) object.vertices.push_back({whole(c[0]), whole(c[1]), whole(c[2])});
  object.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                  {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                  {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
}

// Latitude rings between two poles on the y axis; fans of triangles at the poles, quads between.
void make_sphere(int32_t s, int32_t segments, int32_t rings, Object& object) {
  const double pi = std::numbers::pi;
  object.vertices.push_back({0, s, 0});
  for (int32_t r = 1; r < rings; ++r) {
    const double polar = pi * r / rings;
    for (int32_t k = 0; k < segments; ++k) {
      const double around = 2 * pi * k / segments;
      object.vertices.push_back({whole(s * std::sin(polar) * std::cos(around)), whole(s * std::cos(polar)),
                                 whole(s * std::sin(polar) * std::sin(around))});
    }
  }
  object.vertices.push_back({0, -s, 0});
  const int32_t south = static_cast<int32_t>(object.vertices.size()) - 1;
  auto ring_vertex = [&](int32_t r, int32_t k) { return 1 + (r - 1) * segments + (k % segments); };
  for (int32_t k = 0; k < segments; ++k) object.faces.push_back({0, ring_vertex(1, k + 1), ring_vertex(1, k)});
  for (int32_t r = 1; r + 1 < rings; ++r) {
    for (int32_t k = 0; k < segments; ++k) {
      object.faces.push_back({ring_vertex(r, k), ring_vertex(r, k + 1), ring_vertex(r + 1, k + 1), ring_vertex(r + 1, k)});
    }
  }
  for (int32_t k = 0; k < segments; ++k) {
    object.faces.push_back({south, ring_vertex(rings - 1, k), ring_vertex(rings - 1, k + 1)});
  }
}

// A ring about the y axis: a grid of segments x sides vertices, of which every other
// band of quads around the ring is kept, so the full grid of the store is in use with
// half the faces. The outer radius is s, the tube a third of it.
void make_torus(int32_t s, int32_t segments, int32_t sides, Object& object) {
  const double pi = std::numbers::pi;
  const double tube = s / 3.0;
  const double ring = s - tube;
  for (int32_t i = 0; i < segments; ++i) {
    const double u = 2 * pi * i / segments;
    for (int32_t j = 0; j < sides; ++j) {
      const double v = 2 * pi * j / sides;
      const double out = ring + tube * std::cos(v);
      object.vertices.push_back({whole(out * std::cos(u)), whole(tube * std::sin(v)), whole(out * std::sin(u))});
    }
  }
  auto at = [&](int32_t i, int32_t j) { return (i % segments) * sides + (j % sides); };
  for (int32_t i = 0; i < segments; i += 2) {
    for (int32_t j = 0; j < sides; ++j) object.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
  }
}

// An upright prism on a regular polygon: two caps of `sides` corners and the walls.
void make_prism(int32_t s, int32_t sides, Object& object) {
  const double pi = std::numbers::pi;
  const double radius = s * std::sqrt(0.5);  // corners of the caps at distance s from the centre
  for (int32_t level = 0; level < 2; ++level) {
    for (int32_t k = 0; k < sides; ++k) {
      const double around = 2 * pi * k / sides;
      object.vertices.push_back({whole(radius * std::cos(around)), level == 0 ? whole(radius) : -whole(radius),
                                 whole(radius * std::sin(around))});
    }
  }
  std::vector<int32_t> top, bottom;
  for (int32_t k = 0; k < sides; ++k) {
    top.push_back(sides - 1 - k);
    bottom.push_back(sides + k);
  }
  object.faces.push_back(top);
  object.faces.push_back(bottom);
  for (int32_t k = 0; k < sides; ++k) {
    const int32_t next = (k + 1) % sides;
    object.faces.push_back({k, next, sides + next, sides + k});
  }
}

bool within(const char* what, int32_t value, int32_t low, int32_t high, std::string& reason) {
  if (value >= low && value <= high) return true;
  reason = std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
           std::to_string(value);
  return false;
}

}  // namespace

const std::vector<std::string>& shape_names() {
  static const std::vector<std::string> names = {"tetrahedron", "cube",  "octahedron", "icosahedron",
                                                 "sphere",      "torus", "prism"};
  return names;
}

bool make_shape(const std::string& name, const ShapeOptions& options, Object& object, std::string& reason) {
  object = Object{};
  // The largest size that keeps every corner within the safe radius.
  auto size_within = [&](int32_t fallback, double radius_per_size) -> int32_t {
    const int32_t size = pick(options.size, fallback);
    const auto largest = static_cast<int32_t>(std::floor(safe_radius / radius_per_size));
    return within("--size", size, 1, largest, reason) ? size : 0;
  };
  int32_t s = 0;
  if (name == "tetrahedron") {
    if ((s = size_within(100, std::sqrt(3.0))) == 0) return false;
    make_tetrahedron(s, object);
  } else if (name == "cube") {
    if ((s = size_within(150, std::sqrt(3.0))) == 0) return false;
    make_cube(s, object);
  } else if (name == "octahedron") {
    if ((s = size_within(200, 1.0)) == 0) return false;
    make_octahedron(s, object);
  } else if (name == "icosahedron") {
    if ((s = size_within(200, 1.0)) == 0) return false;
    make_icosahedron(s, object);
  } else if (name == "sphere") {
    if ((s = size_within(200, 1.0)) == 0) return false;
    const int32_t segments = pick(options.segments, 16);
    const int32_t rings = pick(options.rings_or_sides, 12);
    if (!within("--segments", segments, 3, max_corners, reason) || !within("--rings", rings, 2, 100, reason)) {
      return false;
    }
    if (segments * rings > max_faces || segments * (rings - 1) + 2 > max_vertices) {
      reason = "--segments times --rings must be at most " + std::to_string(max_faces) + " faces";
      return false;
    }
    make_sphere(s, segments, rings, object);
  } else if (name == "torus") {
    if ((s = size_within(300, 1.0)) == 0) return false;
    const int32_t segments = pick(options.segments, 30);
    const int32_t sides = pick(options.rings_or_sides, 20);
    if (!within("--segments", segments, 4, max_vertices, reason) || !within("--sides", sides, 3, max_vertices, reason)) {
      return false;
    }
    if (segments % 2 != 0) {
      reason = "--segments must be even: every other band is kept";
      return false;
    }
    if (segments * sides > max_vertices || segments / 2 * sides > max_faces) {
      reason = "--segments times --sides must be at most " + std::to_string(max_vertices) + " vertices";
      return false;
    }
    make_torus(s, segments, sides, object);
  } else if (name == "prism") {
    if ((s = size_within(200, 1.0)) == 0) return false;
    const int32_t sides = pick(options.segments, max_corners);
    if (!within("--sides", sides, 3, max_corners, reason)) return false;
    make_prism(s, sides, object);
  } else {
    reason = "unknown shape '" + name + "'";
    return false;
  }
  // Rounding to whole units can push a corner outward by under a unit.
  if (object_radius(object) > safe_radius) {
    reason = "--size " + std::to_string(s) + " puts corners beyond the safe radius of " + std::to_string(safe_radius);
    object = Object{};
    return false;
  }
  return true;
}
