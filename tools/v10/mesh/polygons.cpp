// Flat convex polygons: the test, the start corner and the merging of triangles.
#include "polygons.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "object.h"
#include "scene/scene.h"

namespace {

// The most a triangle's plane may turn from the polygon's as it merges in, in radians.
constexpr double merge_fold_limit = 45 * 3.141592653589793 / 180;

// Taken over all the corners, not the first three, so one straight or dented corner does not
// decide which way the polygon faces.
Point polygon_normal(const std::vector<Point>& points, const Polygon& polygon) {
  return newell_normal(polygon.size(), [&](size_t k) { return points[polygon[k]]; });
}

// The start whose first three corners span the most area the polygon's way, or
// polygon.size() when none turns that way.
size_t widest_start(const std::vector<Point>& points, const Polygon& polygon, const Point& normal) {
  size_t best = polygon.size();
  double best_turn = 0;
  for (size_t s = 0; s < polygon.size(); ++s) {
    const Point& a = points[polygon[s]];
    const Point& b = points[polygon[(s + 1) % polygon.size()]];
    const Point& c = points[polygon[(s + 2) % polygon.size()]];
    const double turn = dot(cross(minus(b, a), minus(c, a)), normal);
    // Starting from 0 with a strict comparison leaves out straight and backward corners, and keeps
    // the earliest start among equals.
    if (turn > best_turn) {
      best_turn = turn;
      best = s;
    }
  }
  return best;
}

// This length, the closing edge included, is the scale for the flatness, convexity and sliver
// limits below.
double longest_edge(const std::vector<Point>& points, const Polygon& polygon) {
  double size = 0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    size = std::max(size, length(minus(points[polygon[k]], points[polygon[(k + 1) % polygon.size()]])));
  }
  return size;
}

bool is_convex(const std::vector<Point>& points, const Polygon& polygon, const Point& normal, double size) {
  const Point direction = unit(normal);
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Point& a = points[polygon[k]];
    const Point& b = points[polygon[(k + 1) % polygon.size()]];
    const Point& c = points[polygon[(k + 2) % polygon.size()]];
    // The cross product is an area, hence the squared size. The small negative limit lets straight
    // corners pass despite rounding: for a longest edge of 10 it is -1e-7.
    if (dot(cross(minus(b, a), minus(c, b)), direction) < -1e-9 * size * size) return false;
  }
  return true;
}

}  // namespace

double flatness_excess(const std::vector<Point>& points, const Polygon& polygon, double slack, double tolerance) {
  const Point normal = polygon_normal(points, polygon);
  const size_t s = widest_start(points, polygon, normal);
  // No usable plane: any positive value reads as not flat to a caller that tests for zero or less.
  if (s == polygon.size()) return 1;
  const Point& a = points[polygon[s]];
  // The widest three corners give the steadiest plane; three nearly in line would let a tiny shift
  // swing it.
  const Point plane = unit(cross(minus(points[polygon[(s + 1) % polygon.size()]], a),
                                 minus(points[polygon[(s + 2) % polygon.size()]], a)));
  double farthest = 0;
  for (uint32_t corner : polygon) farthest = std::max(farthest, std::fabs(dot(minus(points[corner], a), plane)));
  // With a longest edge of 10, tolerance 0.03 and slack 0.5, a corner may lie 0.8 off the plane;
  // one 0.6 off gives -0.2.
  return farthest - tolerance * longest_edge(points, polygon) - slack;
}

bool is_flat_and_convex(const std::vector<Point>& points, const Polygon& polygon, double slack, double tolerance) {
  const Point normal = polygon_normal(points, polygon);
  // A polygon enclosing no area has no direction to judge by, and is_convex would otherwise take
  // the unit of a zero vector.
  if (length(normal) == 0) return false;
  return is_convex(points, polygon, normal, longest_edge(points, polygon)) &&
         flatness_excess(points, polygon, slack, tolerance) <= 0;
}

bool start_at_widest_corner(const std::vector<Point>& points, Polygon& polygon) {
  const size_t s = widest_start(points, polygon, polygon_normal(points, polygon));
  if (s == polygon.size()) return false;
  // Rotating changes only which corner comes first; the cyclic order, and so the winding, stays.
  std::rotate(polygon.begin(), polygon.begin() + static_cast<long>(s), polygon.end());
  return true;
}

bool start_at_wide_corner(const std::vector<Point>& points, Polygon& polygon) {
  const Point normal = polygon_normal(points, polygon);
  const size_t s = widest_start(points, polygon, normal);
  if (s == polygon.size()) return false;
  auto turn_at = [&](size_t k) {
    const Point& a = points[polygon[k]];
    return dot(cross(minus(points[polygon[(k + 1) % polygon.size()]], a), minus(points[polygon[(k + 2) % polygon.size()]], a)),
               normal);
  };
  // If the widest start spans 10, a first corner spanning 6 stays and one spanning 4 gives way.
  if (turn_at(0) < 0.5 * turn_at(s)) std::rotate(polygon.begin(), polygon.begin() + static_cast<long>(s), polygon.end());
  return true;
}

std::vector<Polygon> fan(const Polygon& polygon) {
  std::vector<Polygon> triangles;
  // Makes two triangles fewer than there are corners; writing the test as k + 1 keeps an empty
  // polygon from wrapping below zero.
  for (size_t k = 1; k + 1 < polygon.size(); ++k) triangles.push_back({polygon[0], polygon[k], polygon[k + 1]});
  return triangles;
}

std::vector<Polygon> triangles_of(const std::vector<Point>& points, const Polygon& polygon) {
  const double size = longest_edge(points, polygon);
  auto is_sliver = [&](const Polygon& t) {
    const Point& a = points[t[0]];
    return length(cross(minus(points[t[1]], a), minus(points[t[2]], a))) <= 1e-6 * size * size;
  };
  Polygon turned = polygon;
  // Corners in a line spoil the fan from some starts only. For (0,0), (1,0), (2,0), (2,2) the
  // first fan begins with three in a row, while the one from (1,0) has no sliver.
  for (size_t start = 0; start < polygon.size(); ++start) {
    std::vector<Polygon> triangles = fan(turned);
    if (std::none_of(triangles.begin(), triangles.end(), is_sliver)) {
      for (auto& t : triangles) start_at_widest_corner(points, t);
      return triangles;
    }
    std::rotate(turned.begin(), turned.begin() + 1, turned.end());
  }
  std::vector<Polygon> triangles;
  for (auto& t : fan(polygon)) {
    // A triangle with no area has no start that turns its way, so the false return is what filters
    // it out here.
    if (start_at_widest_corner(points, t)) triangles.push_back(t);
  }
  return triangles;
}

std::vector<Polygon> merge_triangles(const std::vector<Point>& points, const std::vector<uint32_t>& triangles,
                                     double slack, double tolerance) {
  const size_t count = triangles.size() / 3;
  std::vector<double> area(count);
  std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> by_edge;  // directed edge -> triangles
  for (size_t t = 0; t < count; ++t) {
    const uint32_t* c = &triangles[3 * t];
    // Twice the area, which serves as well for sorting and for the test against zero.
    area[t] = length(cross(minus(points[c[1]], points[c[0]]), minus(points[c[2]], points[c[0]])));
    for (int k = 0; k < 3; ++k) by_edge[{c[k], c[(k + 1) % 3]}].push_back(t);
  }
  std::vector<size_t> order(count);
  for (size_t t = 0; t < count; ++t) order[t] = t;
  // Large triangles seed first, so the small ones join them instead of using up their neighbours;
  // equal areas keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] > area[b]; });

  std::vector<bool> taken(count, false);
  std::vector<std::pair<size_t, Polygon>> grown_from;  // first triangle taken, polygon
  for (size_t seed : order) {
    if (taken[seed]) continue;
    taken[seed] = true;
    Polygon polygon(&triangles[3 * seed], &triangles[3 * seed] + 3);
    size_t first = seed;
    // A seed of no area has no plane to grow in, so it goes out as the triangle it is.
    while (area[seed] > 0 && polygon.size() < max_corners) {
      // Of all the neighbours that keep it flat and convex, the flattest result.
      double best_excess = 0;
      size_t best_triangle = count, best_edge = 0;
      uint32_t best_apex = 0;
      for (size_t k = 0; k < polygon.size(); ++k) {
        const uint32_t a = polygon[k];
        const uint32_t b = polygon[(k + 1) % polygon.size()];
        // With consistent winding, the neighbour across a to b runs that edge from b to a, so it
        // is filed under the reversed pair.
        const auto found = by_edge.find({b, a});
        if (found == by_edge.end()) continue;
        for (size_t t : found->second) {
          if (taken[t] || area[t] == 0) continue;
          const uint32_t* c = &triangles[3 * t];
          uint32_t apex = c[0];
          for (int j = 0; j < 3; ++j) {
            if (c[j] != a && c[j] != b) apex = c[j];
          }
          // A corner already on the ring would be visited twice, and the polygon would touch
          // itself.
          if (std::find(polygon.begin(), polygon.end(), apex) != polygon.end()) continue;
          // Nor across a fold: a thin slab's side is within the flatness of its top
          // by its height, yet a polygon wrapped over the edge cuts through the slab.
          const Point apex_normal = cross(minus(points[apex], points[a]), minus(points[b], points[a]));
          // The dot product falls as the angle between the planes grows: below cos 45°, about
          // 0.707, the triangle turns too far.
          if (dot(unit(apex_normal), unit(polygon_normal(points, polygon))) < std::cos(merge_fold_limit)) continue;
          Polygon wider = polygon;
          // The apex goes between a and b, replacing that edge with two. For the closing edge, k +
          // 1 is the end of the list.
          wider.insert(wider.begin() + static_cast<long>(k) + 1, apex);
          if (!is_flat_and_convex(points, wider, slack, tolerance)) continue;
          const double excess = flatness_excess(points, wider, slack, tolerance);
          if (best_triangle == count || excess < best_excess) {
            best_excess = excess;
            best_triangle = t;
            best_edge = k;
            best_apex = apex;
          }
        }
      }
      if (best_triangle == count) break;
      polygon.insert(polygon.begin() + static_cast<long>(best_edge) + 1, best_apex);
      taken[best_triangle] = true;
      // A triangle is taken by one polygon only, so these lowest numbers all differ and settle the
      // sort below by themselves.
      first = std::min(first, best_triangle);
    }
    grown_from.push_back({first, polygon});
  }
  // In the order of the triangles they came from, so faces keep their order where they can.
  std::sort(grown_from.begin(), grown_from.end());
  std::vector<Polygon> polygons;
  for (auto& [first, polygon] : grown_from) polygons.push_back(std::move(polygon));
  return polygons;
}
