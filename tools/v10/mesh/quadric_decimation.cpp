// The module that alone links Open3D: its quadric decimation behind a plain mesh.
#include "quadric_decimation.h"

#include <open3d/geometry/TriangleMesh.h>

#include <limits>

// Copies a plain mesh into an Open3D one, decimates it there and copies the result back, so that
// no Open3D type crosses the module's border. C linkage keeps the symbol's name unmangled, so the
// loader can look it up by its plain name.
extern "C" __attribute__((visibility("default"))) void v10_quadric_decimate(const QuadricMesh& from, int32_t target,
                                                                          bool drop_degenerate, QuadricMesh& to) {
  open3d::geometry::TriangleMesh mesh;
  mesh.vertices_.reserve(from.points.size());
  for (const Point& p : from.points) mesh.vertices_.emplace_back(p[0], p[1], p[2]);
  mesh.triangles_.reserve(from.triangles.size());
  for (const auto& t : from.triangles) mesh.triangles_.emplace_back(t[0], t[1], t[2]);
  // The infinite error bound leaves the triangle target as the limit; the last argument weighs
  // boundary edges.
  const auto decimated = mesh.SimplifyQuadricDecimation(target, std::numeric_limits<double>::infinity(), 1.0);
  if (drop_degenerate) decimated->RemoveDegenerateTriangles();
  to.points.clear();
  to.points.reserve(decimated->vertices_.size());
  for (const Eigen::Vector3d& p : decimated->vertices_) to.points.push_back({p[0], p[1], p[2]});
  to.triangles.clear();
  to.triangles.reserve(decimated->triangles_.size());
  for (const Eigen::Vector3i& t : decimated->triangles_) to.triangles.push_back({t[0], t[1], t[2]});
}

// Checked against the type the loader looks it up as.
static_assert(std::is_same_v<decltype(v10_quadric_decimate), QuadricDecimate>);
