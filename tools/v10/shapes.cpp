#include "shapes.h"

#include <cmath>
#include <numbers>

#include "files/reports.h"

namespace {

int32_t whole(double value) { return static_cast<int32_t>(std::lround(value)); }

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

// An option a shape takes: its whole-number range and the value used when it is not given.
struct Parameter {
  const char* option;
  int32_t low, high, fallback;
  const char* note;  // said after the range in the listing, or empty
};

struct ShapeKind {
  const char* name;
  std::vector<Parameter> parameters;  // --size first
  const char* limit;                  // a rule across the options, or empty
};

// Sizes: the largest that keeps every corner within the safe radius, for corners at
// `radius_per_size` times the size from the centre.
constexpr int32_t size_limit(double radius_per_size) { return static_cast<int32_t>(safe_radius / radius_per_size); }
constexpr double root_three = 1.7320508075688772;
// Shapes whose corners are rounded to whole units, which moves a corner outward by up to
// half the diagonal of a unit cube, whatever the other options are.
constexpr int32_t rounded_size_limit = static_cast<int32_t>(safe_radius - root_three / 2);

// Sphere: segments x rings faces; torus: segments x sides vertices (half as many faces).
constexpr int32_t sphere_max_rings = max_faces / 3;
constexpr int32_t torus_max_segments = max_vertices / 3;
constexpr int32_t torus_max_sides = max_vertices / 4;

const std::vector<ShapeKind>& shape_kinds() {
  static const std::vector<ShapeKind> kinds = {
      {"tetrahedron", {{"--size", 1, size_limit(root_three), 100, ""}}, ""},
      {"cube", {{"--size", 1, size_limit(root_three), 150, ""}}, ""},
      {"octahedron", {{"--size", 1, size_limit(1.0), 200, ""}}, ""},
      {"icosahedron", {{"--size", 1, size_limit(1.0), 200, ""}}, ""},
      {"sphere",
       {{"--size", 1, rounded_size_limit, 200, ""},
        {"--segments", 3, max_corners, 16, ""},
        {"--rings", 2, sphere_max_rings, 12, ""}},
       "--segments times --rings at most 300 faces"},
      {"torus",
       {{"--size", 1, rounded_size_limit, 300, ""},
        {"--segments", 4, torus_max_segments, 30, "even"},
        {"--sides", 3, torus_max_sides, 20, ""}},
       "--segments times --sides at most 600 vertices"},
      {"prism", {{"--size", 1, rounded_size_limit, 200, ""}, {"--sides", 3, max_corners, max_corners, "or --segments"}}, ""},
  };
  return kinds;
}

bool within(const Parameter& parameter, const std::string& given_as, int32_t value, std::string& reason) {
  if (value >= parameter.low && value <= parameter.high) return true;
  reason = given_as + " must be " + std::to_string(parameter.low) + " to " +
           std::to_string(parameter.high) + ", not " + std::to_string(value);
  return false;
}

std::string joined(const std::vector<std::string>& words, const char* last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
  }
  return text;
}

// The shape's values, each given or its default; false with a reason when one
// does not apply to the shape or is out of its range.
bool shape_values(const ShapeKind& kind, ShapeOptions given, std::map<std::string, int32_t>& values,
                  std::string& reason) {
  const std::string name = kind.name;
  std::map<std::string, std::string> given_as;  // the name the user gave an option by
  // The prism's corners are its sides, and segments to the other shapes that go round.
  if (name == "prism" && given.count("--segments") != 0) {
    if (given.count("--sides") != 0) {
      reason = "--segments and --sides both give the prism's corners: give one of them";
      return false;
    }
    given["--sides"] = given["--segments"];
    given.erase("--segments");
    given_as["--sides"] = "--segments";
  }
  std::vector<std::string> takes;
  for (const auto& parameter : kind.parameters) takes.push_back(parameter.option);
  for (const auto& [option, value] : given) {
    bool applies = false;
    for (const auto& taken : takes) applies = applies || taken == option;
    if (!applies) {
      const char* article = std::string("aeiou").find(name[0]) != std::string::npos ? "an " : "a ";
      reason = option + " does not apply to " + article + name + ", which takes " + joined(takes, " and ");
      return false;
    }
  }
  for (const auto& parameter : kind.parameters) {
    const auto it = given.find(parameter.option);
    const int32_t value = it != given.end() ? it->second : parameter.fallback;
    const auto as = given_as.find(parameter.option);
    if (!within(parameter, as != given_as.end() ? as->second : parameter.option, value, reason)) return false;
    values[parameter.option] = value;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& shape_option_names() {
  static const std::vector<std::string> names = {"--size", "--segments", "--rings", "--sides"};
  return names;
}

const std::vector<std::string>& shape_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const auto& kind : shape_kinds()) list.push_back(kind.name);
    return list;
  }();
  return names;
}

std::string describe_shapes() {
  std::string text = "Shapes and the options each takes, with their ranges and (defaults):\n";
  for (const auto& kind : shape_kinds()) {
    std::string line = "  " + std::string(kind.name);
    line.resize(15, ' ');
    for (size_t i = 0; i < kind.parameters.size(); ++i) {
      const Parameter& p = kind.parameters[i];
      line += (i == 0 ? "" : ", ") + std::string(p.option) + " " + std::to_string(p.low) + ".." +
              std::to_string(p.high) + " (" + std::to_string(p.fallback) + ")" +
              (*p.note != 0 ? ", " + std::string(p.note) : "");
    }
    if (*kind.limit != 0) line += ";\n" + std::string(15, ' ') + kind.limit;
    text += line + "\n";
  }
  return text;
}

bool make_shape(const std::string& name, const ShapeOptions& options, Object& object, std::string& reason) {
  object = Object{};
  const ShapeKind* kind = nullptr;
  for (const auto& known : shape_kinds()) {
    if (name == known.name) kind = &known;
  }
  if (kind == nullptr) {
    reason = "unknown shape '" + shown_text(name) + "': the shapes are " + joined(shape_names(), " and ");
    return false;
  }
  std::map<std::string, int32_t> values;
  if (!shape_values(*kind, options, values, reason)) return false;
  const int32_t s = values["--size"];
  if (name == "tetrahedron") {
    make_tetrahedron(s, object);
  } else if (name == "cube") {
    make_cube(s, object);
  } else if (name == "octahedron") {
    make_octahedron(s, object);
  } else if (name == "icosahedron") {
    make_icosahedron(s, object);
  } else if (name == "sphere") {
    const int32_t segments = values["--segments"], rings = values["--rings"];
    if (segments * rings > max_faces) {
      reason = "--segments times --rings must be at most " + std::to_string(max_faces) + " faces, not " +
               std::to_string(segments * rings);
      return false;
    }
    make_sphere(s, segments, rings, object);
  } else if (name == "torus") {
    const int32_t segments = values["--segments"], sides = values["--sides"];
    if (segments % 2 != 0) {
      reason = "--segments must be even: every other band is kept";
      return false;
    }
    if (segments * sides > max_vertices) {
      reason = "--segments times --sides must be at most " + std::to_string(max_vertices) + " vertices, not " +
               std::to_string(segments * sides);
      return false;
    }
    make_torus(s, segments, sides, object);
  } else {
    make_prism(s, values["--sides"], object);
  }
  // The ranges allow for rounding; this stays as the last word on the safe radius.
  if (object_radius(object) > safe_radius) {
    reason = "--size " + std::to_string(s) + " puts corners beyond the safe radius of " + std::to_string(safe_radius);
    object = Object{};
    return false;
  }
  return true;
}
