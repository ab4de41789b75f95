// The convert path after the importer, on meshes built from any bytes: welding,
// fitting, merging, placing, rounding and winding must either refuse the mesh
// with a reason or give an object the viewer takes whole.
//
// Bytes: options (1), point count (2), then each point, then polygons to the end.
// The options byte: bit 0 whole numbers, bit 1 keep the size, bits 2-3 the radius,
// bit 4 an object file's mesh (kept as it is), bits 5-6 an up axis, bit 7 a turn
// and a low crease angle.
// A point is three raw 32-bit floats, as a binary mesh format hands them over
// (any bit pattern, NaN and infinities included), or, when the options say so,
// three 16-bit whole numbers in sixteenths, which makes shared positions and
// planes common. A polygon is a corner count (1 byte) and its corners (2 bytes
// each, taken modulo the point count: the importer checks its indices).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/convert_mesh.h"
#include "mesh/object.h"
#include "scene/object_file.h"

namespace {

constexpr int32_t radii[4] = {safe_radius, 100, 1, 37};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool has(size_t n) const { return size - at >= n; }
  uint32_t u8() { return data[at++]; }
  uint32_t u16() {
    const uint32_t value = data[at] | (data[at + 1] << 8);
    at += 2;
    return value;
  }
  float f32() {
    float value;
    std::memcpy(&value, data + at, sizeof value);
    at += 4;
    return value;
  }
};

// What the importer's own triangulation hands over for a polygon: a fan.
Mesh in_triangles(const Mesh& mesh) {
  Mesh triangles;
  triangles.points = mesh.points;
  triangles.meshes = mesh.meshes;
  for (const Polygon& polygon : mesh.polygons) {
    for (size_t k = 1; k + 1 < polygon.size(); ++k) {
      triangles.polygons.push_back({polygon[0], polygon[k], polygon[k + 1]});
    }
  }
  return triangles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  if (!in.has(3)) return 0;
  const uint32_t flags = in.u8();
  const bool whole_numbers = (flags & 1) != 0;
  ConvertOptions options;
  options.keep_size = (flags & 2) != 0;
  options.radius = radii[(flags >> 2) & 3];
  const char* const ups[4] = {"", "z", "-x", "+y"};
  options.up = ups[(flags >> 5) & 3];
  if ((flags & 128) != 0) {
    options.yaw_given = true;
    options.yaw = 37;
    options.crease = 20;
  }

  Mesh mesh;
  mesh.meshes = 1;
  if ((flags & 16) != 0) {
    mesh.axes.up = 2;
    mesh.axes.front = 1;
    mesh.axes.is_viewer_frame = true;
  }
  const uint32_t point_count = in.u16();
  if (point_count == 0) return 0;
  for (uint32_t i = 0; i < point_count; ++i) {
    Point p{0, 0, 0};
    if (whole_numbers) {
      if (!in.has(6)) return 0;
      for (double& c : p) c = static_cast<int16_t>(in.u16()) / 16.0;
    } else {
      if (!in.has(12)) return 0;
      for (double& c : p) c = in.f32();
    }
    mesh.points.push_back(p);
  }
  while (in.has(1)) {
    const uint32_t corners = in.u8();
    Polygon polygon;
    for (uint32_t k = 0; k < corners && in.has(2); ++k) polygon.push_back(in.u16() % point_count);
    if (polygon.size() >= 3) mesh.polygons.push_back(polygon);  // the reader drops points and lines
  }
  if (mesh.polygons.empty()) return 0;

  bool finite = true;
  for (const Polygon& polygon : mesh.polygons) {
    for (uint32_t corner : polygon) {
      for (double c : mesh.points[corner]) finite = finite && std::isfinite(c);
    }
  }

  const Mesh triangles = in_triangles(mesh);
  const TriangulatedMesh triangulated = [&](Mesh& again, std::string&) {
    again = triangles;
    return true;
  };
  Converted converted;
  std::string reason;
  if (!convert_mesh(mesh, triangulated, options, converted, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (!finite) std::abort();  // NaN or an infinity has no whole-unit place

  // What convert writes, the viewer must take whole.
  const Object& object = converted.object;
  for (const auto& v : object.vertices) {
    for (int32_t c : v) {
      if (c < -32768 || c > 32767) std::abort();
    }
  }
  const std::string bytes = encode_object(object);
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()), check);
  if (check.problem != object_whole) std::abort();
  if (check.used_bytes != static_cast<int32_t>(bytes.size())) std::abort();
  // Scaled to the radius, nothing lies beyond it.
  if (!options.keep_size && object_radius(object) > options.radius) std::abort();
  return 0;
}
