// The convert path after reading: welding, fitting to the store, merging, placing,
// rounding to whole units and winding outward.
#include "convert_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "scene/scene.h"

namespace {

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

Point newell_normal(const std::vector<Point>& points, const Polygon& polygon) {
  Point n{0, 0, 0};
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& a = points[polygon[k]];
    const Point& b = points[polygon[(k + 1) % polygon.size()]];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}

// Corners at one position become one vertex; corners repeated around a polygon
// go, and polygons left with fewer than 3 corners go with them.
void weld(Mesh& mesh) {
  std::map<Point, uint32_t> number_of;
  std::vector<uint32_t> renumber(mesh.points.size());
  std::vector<Point> points;
  std::vector<bool> used(mesh.points.size(), false);
  for (const auto& polygon : mesh.polygons) {
    for (uint32_t corner : polygon) used[corner] = true;
  }
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    if (!used[i]) continue;
    const auto [at, added] = number_of.insert({mesh.points[i], static_cast<uint32_t>(points.size())});
    if (added) points.push_back(mesh.points[i]);
    renumber[i] = at->second;
  }
  std::vector<Polygon> polygons;
  for (const auto& polygon : mesh.polygons) {
    Polygon kept;
    for (uint32_t corner : polygon) {
      const uint32_t n = renumber[corner];
      if (kept.empty() || kept.back() != n) kept.push_back(n);
    }
    while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
    if (std::set<uint32_t>(kept.begin(), kept.end()).size() >= 3) polygons.push_back(kept);
  }
  mesh.points = points;
  mesh.polygons = polygons;
}

// Flat within a part of its size, and turning one way at every corner. The slack
// takes in polygons whose corners were already rounded to whole units.
bool is_flat_and_convex(const std::vector<Point>& points, const Polygon& polygon, double slack) {
  const Point n = newell_normal(points, polygon);
  const double area2 = length(n);
  if (area2 == 0) return false;
  const Point unit{n[0] / area2, n[1] / area2, n[2] / area2};
  double size = 0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    size = std::max(size, length(minus(points[polygon[k]], points[polygon[(k + 1) % polygon.size()]])));
  }
  const Point& origin = points[polygon[0]];
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& a = points[polygon[k]];
    const Point& b = points[polygon[(k + 1) % polygon.size()]];
    const Point& c = points[polygon[(k + 2) % polygon.size()]];
    if (std::fabs(dot(minus(a, origin), unit)) > slack * size) return false;
    if (dot(cross(minus(b, a), minus(c, b)), unit) < -1e-9 * size * size) return false;
  }
  return true;
}

bool fits_as_it_is(const Mesh& mesh) {
  if (mesh.points.size() > max_vertices || mesh.polygons.size() > max_faces) return false;
  for (const auto& polygon : mesh.polygons) {
    if (polygon.size() > max_corners || !is_flat_and_convex(mesh.points, polygon, 0.05)) return false;
  }
  return true;
}

// Grows convex polygons of up to 20 corners over neighbouring triangles that lie in
// one plane, largest triangles first, so flat parts cost one face instead of many.
std::vector<Polygon> merge_coplanar(const std::vector<Point>& points, const std::vector<uint32_t>& triangles) {
  const size_t count = triangles.size() / 3;
  std::vector<Point> unit(count);
  std::vector<double> area(count);
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> by_edge;  // directed edge -> triangles
  for (size_t t = 0; t < count; ++t) {
    const uint32_t* c = &triangles[3 * t];
    const Point n = cross(minus(points[c[1]], points[c[0]]), minus(points[c[2]], points[c[0]]));
    area[t] = length(n);
    unit[t] = area[t] > 0 ? Point{n[0] / area[t], n[1] / area[t], n[2] / area[t]} : Point{0, 0, 0};
    for (int k = 0; k < 3; ++k) by_edge[{c[k], c[(k + 1) % 3]}].push_back(t);
  }
  std::vector<size_t> order(count);
  for (size_t t = 0; t < count; ++t) order[t] = t;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] > area[b]; });

  const double same_plane = std::cos(0.5 * 3.141592653589793 / 180);  // half a degree
  std::vector<bool> taken(count, false);
  std::vector<std::pair<size_t, Polygon>> grown_from;  // first triangle taken, polygon
  for (size_t seed : order) {
    if (taken[seed]) continue;
    taken[seed] = true;
    Polygon polygon(&triangles[3 * seed], &triangles[3 * seed] + 3);
    size_t first = seed;
    if (area[seed] == 0) {
      grown_from.push_back({first, polygon});
      continue;
    }
    bool grown = true;
    while (grown && polygon.size() < max_corners) {
      grown = false;
      for (size_t k = 0; k < polygon.size() && !grown; ++k) {
        const uint32_t a = polygon[k];
        const uint32_t b = polygon[(k + 1) % polygon.size()];
        const auto found = by_edge.find({b, a});
        if (found == by_edge.end()) continue;
        for (size_t t : found->second) {
          if (taken[t] || dot(unit[t], unit[seed]) < same_plane) continue;
          const uint32_t* c = &triangles[3 * t];
          uint32_t apex = c[0];
          for (int j = 0; j < 3; ++j) {
            if (c[j] != a && c[j] != b) apex = c[j];
          }
          if (std::find(polygon.begin(), polygon.end(), apex) != polygon.end()) continue;
          Polygon wider = polygon;
          wider.insert(wider.begin() + static_cast<long>(k) + 1, apex);
          if (!is_flat_and_convex(points, wider, 1e-3)) continue;
          polygon = wider;
          taken[t] = true;
          first = std::min(first, t);
          grown = true;
          break;
        }
      }
    }
    grown_from.push_back({first, polygon});
  }
  // In the order of the triangles they came from, so faces keep their order where they can.
  std::sort(grown_from.begin(), grown_from.end());
  std::vector<Polygon> polygons;
  for (auto& [first, polygon] : grown_from) polygons.push_back(std::move(polygon));
  return polygons;
}

struct Simplified {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  size_t triangles = 0;
};

// Only the points the triangles use, renumbered in order.
Simplified compact(const std::vector<Point>& points, const std::vector<uint32_t>& triangles) {
  Simplified result;
  std::vector<uint32_t> renumber(points.size(), UINT32_MAX);
  std::vector<uint32_t> indices;
  for (uint32_t corner : triangles) {
    if (renumber[corner] == UINT32_MAX) {
      renumber[corner] = static_cast<uint32_t>(result.points.size());
      result.points.push_back(points[corner]);
    }
    indices.push_back(renumber[corner]);
  }
  result.triangles = indices.size() / 3;
  result.polygons = merge_coplanar(result.points, indices);
  return result;
}

// Fewer and fewer triangles until the merged faces and their vertices fit the store.
bool simplify_to_fit(const Mesh& mesh, Simplified& result, std::string& reason) {
  std::vector<uint32_t> triangles;
  for (const auto& polygon : mesh.polygons) triangles.insert(triangles.end(), polygon.begin(), polygon.end());
  std::vector<float> positions;
  for (const auto& p : mesh.points) {
    for (double c : p) positions.push_back(static_cast<float>(c));
  }
  size_t target = triangles.size() / 3;
  for (int attempt = 0; attempt < 60; ++attempt) {
    std::vector<uint32_t> kept = triangles;
    if (target < triangles.size() / 3) {
      kept.resize(triangles.size());
      float error = 0;
      kept.resize(meshopt_simplify(kept.data(), triangles.data(), triangles.size(), positions.data(), mesh.points.size(),
                                   sizeof(float) * 3, target * 3, 1.0f, 0, &error));
      // Where the surface's topology stops the careful simplifier short, the coarse one goes on.
      if (kept.size() / 3 > target + target / 10) {
        kept.resize(triangles.size());
        kept.resize(meshopt_simplifySloppy(kept.data(), triangles.data(), triangles.size(), positions.data(),
                                           mesh.points.size(), sizeof(float) * 3, target * 3, 1.0f, &error));
      }
    }
    result = compact(mesh.points, kept);
    if (result.polygons.size() <= max_faces && result.points.size() <= max_vertices && !result.polygons.empty()) {
      return true;
    }
    const double ratio = std::min(double(max_faces) / std::max<size_t>(result.polygons.size(), 1),
                                  double(max_vertices) / std::max<size_t>(result.points.size(), 1));
    const auto next = static_cast<size_t>(static_cast<double>(std::min(target, result.triangles)) * ratio * 0.97);
    target = std::min(next, target - 1);
    if (target < 4) break;
  }
  reason = "it cannot be simplified to fit " + std::to_string(max_faces) + " faces";
  return false;
}

struct Placement {
  Point centre{0, 0, 0};
  double scale = 1;
};

// The middle of the bounding box at the origin, the farthest corner at the radius.
Placement place(const std::vector<Point>& points, double radius) {
  Placement placement;
  Point low = points[0], high = points[0];
  for (const auto& p : points) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  for (int k = 0; k < 3; ++k) placement.centre[k] = (low[k] + high[k]) / 2;
  double farthest = 0;
  for (const auto& p : points) farthest = std::max(farthest, length(minus(p, placement.centre)));
  placement.scale = farthest > 0 ? radius / farthest : 1;
  return placement;
}

// Outward winding: faces are turned to agree with their neighbours across every
// edge that two faces share, then each connected surface is turned over as a whole
// when the volume it encloses about its centre comes out negative.
void wind_outward(const std::vector<Point>& points, std::vector<Polygon>& polygons) {
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> by_edge;
  for (size_t f = 0; f < polygons.size(); ++f) {
    const auto& p = polygons[f];
    for (size_t k = 0; k < p.size(); ++k) {
      const uint32_t a = p[k], b = p[(k + 1) % p.size()];
      by_edge[{std::min(a, b), std::max(a, b)}].push_back(f);
    }
  }
  auto walks = [&](size_t f, uint32_t a, uint32_t b) {
    const auto& p = polygons[f];
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k] == a && p[(k + 1) % p.size()] == b) return true;
    }
    return false;
  };
  std::vector<bool> done(polygons.size(), false);
  for (size_t seed = 0; seed < polygons.size(); ++seed) {
    if (done[seed]) continue;
    done[seed] = true;
    std::vector<size_t> component{seed};
    for (size_t next = 0; next < component.size(); ++next) {
      const size_t f = component[next];
      const Polygon p = polygons[f];
      for (size_t k = 0; k < p.size(); ++k) {
        const uint32_t a = p[k], b = p[(k + 1) % p.size()];
        const auto& users = by_edge[{std::min(a, b), std::max(a, b)}];
        if (users.size() != 2) continue;
        const size_t other = users[0] == f ? users[1] : users[0];
        if (done[other]) continue;
        done[other] = true;
        // A neighbour that agrees walks the shared edge the other way.
        if (walks(other, a, b)) std::reverse(polygons[other].begin(), polygons[other].end());
        component.push_back(other);
      }
    }
    Point centre{0, 0, 0};
    size_t corners = 0;
    for (size_t f : component) {
      for (uint32_t c : polygons[f]) {
        for (int k = 0; k < 3; ++k) centre[k] += points[c][k];
        ++corners;
      }
    }
    for (int k = 0; k < 3; ++k) centre[k] /= static_cast<double>(corners);
    double volume = 0;
    for (size_t f : component) {
      const auto& p = polygons[f];
      const Point p0 = minus(points[p[0]], centre);
      for (size_t k = 1; k + 1 < p.size(); ++k) {
        volume += dot(p0, cross(minus(points[p[k]], centre), minus(points[p[k + 1]], centre)));
      }
    }
    if (volume < 0) {
      for (size_t f : component) std::reverse(polygons[f].begin(), polygons[f].end());
    }
  }
}

// Starts each polygon where its first three corners turn the way the whole polygon
// does; keeps the given start when it already does. False when no corner does.
bool start_at_a_turning_corner(const std::vector<Point>& points, Polygon& polygon) {
  const Point n = newell_normal(points, polygon);
  size_t best = polygon.size();
  double best_turn = 0;
  for (size_t s = 0; s < polygon.size(); ++s) {
    const Point& a = points[polygon[s]];
    const Point& b = points[polygon[(s + 1) % polygon.size()]];
    const Point& c = points[polygon[(s + 2) % polygon.size()]];
    const double turn = dot(cross(minus(b, a), minus(c, a)), n);
    if (turn > 0 && s == 0) return true;
    if (turn > best_turn) {
      best_turn = turn;
      best = s;
    }
  }
  if (best == polygon.size()) return false;
  std::rotate(polygon.begin(), polygon.begin() + static_cast<long>(best), polygon.end());
  return true;
}

// NaN and the infinities have no place and no order: the welding's map needs
// every coordinate to compare, and no scale brings them into whole units.
bool corners_are_finite(const Mesh& mesh) {
  for (const auto& polygon : mesh.polygons) {
    for (uint32_t corner : polygon) {
      for (double c : mesh.points[corner]) {
        if (!std::isfinite(c)) return false;
      }
    }
  }
  return true;
}

const char not_finite[] = "it has corners whose coordinates are not finite numbers";

}  // namespace

bool convert_mesh(Mesh mesh, const TriangulatedMesh& triangulated, const ConvertOptions& options,
                  Converted& converted, std::string& reason) {
  if (!corners_are_finite(mesh)) {
    reason = not_finite;
    return false;
  }
  weld(mesh);
  if (mesh.polygons.empty()) {
    reason = "its faces have no area";
    return false;
  }

  std::vector<Point> points;
  std::vector<Polygon> polygons;
  std::string how;
  if (fits_as_it_is(mesh)) {
    points = mesh.points;
    std::vector<uint32_t> triangles;
    for (const auto& polygon : mesh.polygons) {
      if (polygon.size() == 3) {
        triangles.insert(triangles.end(), polygon.begin(), polygon.end());
      } else {
        polygons.push_back(polygon);
      }
    }
    const std::vector<Polygon> merged = merge_coplanar(points, triangles);
    polygons.insert(polygons.end(), merged.begin(), merged.end());
    how = merged.size() < triangles.size() / 3 ? "kept its polygons, merged " + std::to_string(triangles.size() / 3) +
                                                     " triangles into " + std::to_string(merged.size()) + " polygons"
                                               : "kept its polygons";
  } else {
    if (!triangulated(mesh, reason)) return false;
    if (!corners_are_finite(mesh)) {
      reason = not_finite;
      return false;
    }
    weld(mesh);
    const size_t triangles = mesh.polygons.size();
    Simplified simplified;
    if (!simplify_to_fit(mesh, simplified, reason)) return false;
    points = simplified.points;
    polygons = simplified.polygons;
    char text[160];
    if (simplified.triangles < triangles) {
      std::snprintf(text, sizeof text, "simplified %zu triangles to %zu (%.1f%%), merged into %zu polygons", triangles,
                    simplified.triangles, 100.0 * double(simplified.triangles) / double(triangles), polygons.size());
    } else {
      std::snprintf(text, sizeof text, "merged %zu triangles into %zu polygons", triangles, polygons.size());
    }
    how = text;
  }

  // Whole units, centred and at the radius unless the size is kept. Rounding moves a
  // corner by at most half a unit on each axis, under 0.87 units, hence the margin.
  if (!options.keep_size) {
    const Placement placement = place(points, options.radius - 0.87);
    for (auto& p : points) {
      for (int k = 0; k < 3; ++k) p[k] = (p[k] - placement.centre[k]) * placement.scale;
    }
  }
  for (auto& p : points) {
    for (double& c : p) {
      c = std::round(c);
      if (!(std::fabs(c) <= 32767)) {
        reason = "its coordinates do not fit in whole units of 16 bits; convert without --keep-size";
        return false;
      }
    }
  }
  Mesh whole{points, polygons, 0};
  weld(whole);
  std::vector<Polygon> drawn;
  size_t collapsed = polygons.size() - whole.polygons.size();
  wind_outward(whole.points, whole.polygons);
  for (auto& polygon : whole.polygons) {
    if (start_at_a_turning_corner(whole.points, polygon)) {
      drawn.push_back(polygon);
    } else {
      ++collapsed;
    }
  }
  Object& object = converted.object;
  object = Object{};
  {
    Mesh final_mesh{whole.points, drawn, 0};
    weld(final_mesh);  // drops the vertices that only collapsed faces used
    for (const auto& p : final_mesh.points) {
      object.vertices.push_back({static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2])});
    }
    for (const auto& polygon : final_mesh.polygons) object.faces.emplace_back(polygon.begin(), polygon.end());
  }
  if (object.faces.empty()) {
    reason = "nothing is left of it at whole-unit precision";
    return false;
  }
  converted.how = how;
  converted.collapsed = collapsed;
  return true;
}
