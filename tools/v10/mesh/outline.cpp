// A flat piece's boundary loops, thinned within a tolerance, its holes bridged to
// the outer loop, and the one polygon that makes cut into ears.
#include "outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

// Refills a flat piece of mesh with few triangles. fill_outline gathers the edges used in one
// direction only into loops, projects their corners to two coordinates across the plane, thins
// each loop, splices the holes into the outer loop and cuts ears off the polygon that gives. From
// the projection on, loops hold indices into the shared array at, and corner_of turns them back
// into mesh corner numbers at the end. Bridging needs the outer loop counter-clockwise and the
// holes clockwise, and ear cutting needs them already joined. The result is written only once its
// area matches the piece's.
struct Flat {
  double u = 0, v = 0;
};

// Twice the signed area of triangle o, a, b, positive when b lies left of the way from o to a.
// With o (0,0), a (1,0) and b (0,1) it is 1; swapping a and b gives -1.
double turn(const Flat& o, const Flat& a, const Flat& b) { return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u); }

// Exact equality is enough: the repeated ends of a cut are the same entry of at, so their
// coordinates match to the bit.
bool same(const Flat& a, const Flat& b) { return a.u == b.u && a.v == b.v; }

double distance_to_segment(const Flat& p, const Flat& a, const Flat& b) {
  const double du = b.u - a.u, dv = b.v - a.v, squared = du * du + dv * dv;
  // Clamping measures a point beyond an end to that end; a segment of no length is measured to a,
  // which avoids dividing by zero.
  const double t = squared > 0 ? std::clamp(((p.u - a.u) * du + (p.v - a.v) * dv) / squared, 0.0, 1.0) : 0.0;
  return std::hypot(p.u - (a.u + t * du), p.v - (a.v + t * dv));
}

// The loops of edges that only one triangle has, each the way the triangles wind.
bool boundary_loops(const std::vector<uint32_t>& triangles, std::vector<std::vector<uint32_t>>& loops) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      if (++edges[{triangles[t + k], triangles[t + (k + 1) % 3]}] > 1) return false;  // wound both ways
    }
  }
  std::map<uint32_t, uint32_t> next;
  for (const auto& [edge, count] : edges) {
    // An edge also used the other way round lies between two triangles, so it is not on the
    // boundary.
    if (edges.count({edge.second, edge.first}) > 0) continue;
    if (!next.insert({edge.first, edge.second}).second) return false;  // loops touching at a corner
  }
  std::set<uint32_t> seen;
  for (const auto& [start, after] : next) {
    if (seen.count(start) > 0) continue;
    std::vector<uint32_t> loop;
    uint32_t corner = start;
    do {
      // Meeting a seen corner before coming back to start means the path ran into a loop
      // elsewhere; without this check it would circle for ever.
      if (!seen.insert(corner).second) return false;
      loop.push_back(corner);
      const auto found = next.find(corner);
      if (found == next.end()) return false;
      corner = found->second;
    } while (corner != start);
    if (loop.size() < 3) return false;
    loops.push_back(std::move(loop));
  }
  return true;
}

// Corners whose removal keeps every corner removed so far within tolerance of the
// loop go, the closest first.
std::vector<size_t> thinned(const std::vector<Flat>& at, const std::vector<size_t>& loop, double tolerance) {
  const size_t n = loop.size();
  std::vector<size_t> before(n), after(n);
  std::vector<std::vector<size_t>> gone(n);  // corners removed between a kept one and the next
  for (size_t k = 0; k < n; ++k) {
    before[k] = (k + n - 1) % n;
    after[k] = (k + 1) % n;
  }
  // The price of dropping k is the worst distance to the new edge a-b, over k and the corners
  // already dropped on either side of it. Counting those stops small steps from adding up to a
  // drift beyond the tolerance. For (0,0), (5,0.1), (10,0) the middle corner costs 0.1.
  auto cost = [&](size_t k) {
    const Flat &a = at[loop[before[k]]], &b = at[loop[after[k]]];
    double worst = distance_to_segment(at[loop[k]], a, b);
    for (size_t g : gone[before[k]]) worst = std::max(worst, distance_to_segment(at[loop[g]], a, b));
    for (size_t g : gone[k]) worst = std::max(worst, distance_to_segment(at[loop[g]], a, b));
    return worst;
  };
  std::vector<double> costs(n);
  std::set<std::pair<double, size_t>> queue;
  for (size_t k = 0; k < n; ++k) queue.insert({costs[k] = cost(k), k});
  std::vector<bool> kept(n, true);
  size_t left = n;
  // Three corners are the least that enclose an area, so thinning stops there whatever the
  // tolerance.
  while (left > 3 && !queue.empty() && queue.begin()->first <= tolerance) {
    const size_t k = queue.begin()->second;
    queue.erase(queue.begin());
    const size_t a = before[k], b = after[k];
    gone[a].push_back(k);
    // The new edge from a now stands in for both old ones, so a takes over what k had answered
    // for.
    gone[a].insert(gone[a].end(), gone[k].begin(), gone[k].end());
    after[a] = b;
    before[b] = a;
    kept[k] = false;
    --left;
    // Only the edges at a and b changed, so only their costs can differ. The old cost is part of
    // the queue's key and must be used for the erase before it is overwritten.
    for (size_t m : {a, b}) {
      queue.erase({costs[m], m});
      queue.insert({costs[m] = cost(m), m});
    }
  }
  std::vector<size_t> result;
  for (size_t k = 0; k < n; ++k) {
    if (kept[k]) result.push_back(loop[k]);
  }
  return result;
}

// The shoelace sum: positive for a counter-clockwise loop, negative for a clockwise one. The
// square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1.
double signed_area(const std::vector<Flat>& at, const std::vector<size_t>& loop) {
  double area = 0;
  for (size_t k = 0; k < loop.size(); ++k) {
    const Flat &a = at[loop[k]], &b = at[loop[(k + 1) % loop.size()]];
    area += a.u * b.v - b.u * a.v;
  }
  return area / 2;
}

// Whether segments pq and rs cross at a point inside both.
bool cross_inside(const Flat& p, const Flat& q, const Flat& r, const Flat& s) {
  const double d1 = turn(p, q, r), d2 = turn(p, q, s), d3 = turn(r, s, p), d4 = turn(r, s, q);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool crosses_any(const std::vector<Flat>& at, const std::vector<size_t>& loop, const Flat& p, const Flat& q) {
  for (size_t k = 0; k < loop.size(); ++k) {
    const Flat &r = at[loop[k]], &s = at[loop[(k + 1) % loop.size()]];
    // Edges meeting an end of the cut share that place with it, which must not count as a
    // crossing.
    if (same(r, p) || same(r, q) || same(s, p) || same(s, q)) continue;
    if (cross_inside(p, q, r, s)) return true;
  }
  return false;
}

// Whether the way from corner k of the loop toward p starts inside the loop.
bool opens_inward(const std::vector<Flat>& at, const std::vector<size_t>& loop, size_t k, const Flat& p) {
  const Flat& o = at[loop[k]];
  const Flat& in = at[loop[(k + loop.size() - 1) % loop.size()]];
  const Flat& out = at[loop[(k + 1) % loop.size()]];
  // At a convex corner p must lie strictly between the edge out and the edge in. With o (0,0), out
  // (1,0) and in (0,1), the point (1,1) passes both tests.
  if (turn(o, out, in) > 0) return turn(o, out, p) > 0 && turn(o, p, in) > 0;
  // At a reflex or straight corner it is easier to name the outside: the wedge from in round to
  // out, its borders included. All else opens inward.
  return !(turn(o, in, p) >= 0 && turn(o, p, out) >= 0);
}

// Each hole joined to the outer loop by a cut to a corner it sees, the hole farthest
// along u first, so the cuts cross nothing.
bool bridge_holes(const std::vector<Flat>& at, std::vector<size_t>& outer, std::vector<std::vector<size_t>> holes) {
  auto rightmost = [&](const std::vector<size_t>& hole) {
    return static_cast<size_t>(std::max_element(hole.begin(), hole.end(),
                                                [&](size_t a, size_t b) {
                                                  return at[a].u < at[b].u || (at[a].u == at[b].u && at[a].v < at[b].v);
                                                }) -
                               hole.begin());
  };
  std::stable_sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) {
    return at[a[rightmost(a)]].u > at[b[rightmost(b)]].u;
  });
  for (size_t h = 0; h < holes.size(); ++h) {
    const std::vector<size_t>& hole = holes[h];
    const size_t m = rightmost(hole);
    const Flat& from = at[hole[m]];
    std::vector<size_t> order(outer.size());
    for (size_t k = 0; k < outer.size(); ++k) order[k] = k;
    auto distance = [&](size_t k) { return std::hypot(at[outer[k]].u - from.u, at[outer[k]].v - from.v); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });
    size_t chosen = outer.size();
    for (size_t k : order) {
      const Flat& to = at[outer[k]];
      if (!opens_inward(at, outer, k, from) || crosses_any(at, outer, from, to)) continue;
      bool clear = true;
      // Holes before h are already part of outer, so only this one and those still waiting are
      // tested.
      for (size_t other = h; other < holes.size() && clear; ++other) clear = !crosses_any(at, holes[other], from, to);
      if (clear) {
        chosen = k;
        break;
      }
    }
    if (chosen == outer.size()) return false;
    std::vector<size_t> joined(outer.begin(), outer.begin() + static_cast<long>(chosen) + 1);
    // The hole is walked from m all the way round to m again, and the chosen corner is then
    // repeated, so the cut is run once each way. Outer 0 1 2 3 and hole 4 5 6 7, with chosen 1 and
    // m 2, give 0 1 6 7 4 5 6 1 2 3.
    for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(m + k) % hole.size()]);
    joined.insert(joined.end(), outer.begin() + static_cast<long>(chosen), outer.end());
    outer = std::move(joined);
  }
  return true;
}

bool inside_or_on(const Flat& p, const Flat& a, const Flat& b, const Flat& c) {
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// A simple polygon, wound counter-clockwise, cut into ears; corners at one place
// (the two ends of a cut) are told apart by their place in the polygon.
bool cut_into_ears(const std::vector<Flat>& at, std::vector<size_t> polygon, double size,
                   std::vector<std::array<size_t, 3>>& ears) {
  // Turns are areas, so the limit grows with the square of the size and the test does not depend
  // on the model's units.
  const double sliver = 1e-12 * size * size;
  while (polygon.size() > 3) {
    bool found = false;
    for (size_t k = 0; k < polygon.size() && !found; ++k) {
      const size_t n = polygon.size();
      const Flat &a = at[polygon[(k + n - 1) % n]], &b = at[polygon[k]], &c = at[polygon[(k + 1) % n]];
      const double area = turn(a, b, c);
      // Little area alone is not enough to drop b: it must also lie on the segment a-c, or a and c
      // must coincide, as at the tip of a path that goes out and straight back.
      if (std::fabs(area) <= sliver && (same(a, c) || distance_to_segment(b, a, c) <= 1e-9 * size)) {
        polygon.erase(polygon.begin() + static_cast<long>(k));  // a corner on a straight run, or a cut's far end
        found = true;
        continue;
      }
      if (area <= sliver) continue;
      bool empty = true;
      for (size_t j = 0; j < n && empty; ++j) {
        const Flat& p = at[polygon[j]];
        // The two ends of a cut share their places, and inside_or_on counts the border, so without
        // this a corner's own twin would block the ear.
        if (same(p, a) || same(p, b) || same(p, c)) continue;
        empty = !inside_or_on(p, a, b, c);
      }
      if (!empty) continue;
      ears.push_back({polygon[(k + n - 1) % n], polygon[k], polygon[(k + 1) % n]});
      polygon.erase(polygon.begin() + static_cast<long>(k));
      found = true;
    }
    // Each pass removes one corner or stops here, so the loop ends.
    if (!found) return false;
  }
  if (polygon.size() == 3 && turn(at[polygon[0]], at[polygon[1]], at[polygon[2]]) > sliver) {
    ears.push_back({polygon[0], polygon[1], polygon[2]});
  }
  return true;
}

}  // namespace

bool fill_outline(const std::vector<Point>& points, const std::vector<uint32_t>& triangles, const Point& normal,
                  double tolerance, size_t max_corners, std::vector<uint32_t>& filled) {
  std::vector<std::vector<uint32_t>> loops;
  if (length(normal) == 0 || !boundary_loops(triangles, loops) || loops.empty()) return false;
  // Two directions across the plane, turning counter-clockwise about the normal.
  const Point n = unit(normal);
  int least = 0;
  for (int k = 1; k < 3; ++k) {
    // Crossing n with the axis it leans on least keeps u well away from zero length. For n (0,0,1)
    // the x axis is taken, u is (0,1,0) and v is (-1,0,0).
    if (std::fabs(n[k]) < std::fabs(n[least])) least = k;
  }
  Point axis{0, 0, 0};
  axis[least] = 1;
  const Point u = unit(cross(n, axis)), v = cross(n, u);
  std::vector<Flat> at;
  std::vector<uint32_t> corner_of;
  std::vector<std::vector<size_t>> flat_loops;
  Flat low{HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL};
  for (const auto& loop : loops) {
    std::vector<size_t> flat;
    for (uint32_t c : loop) {
      const Flat f{dot(points[c], u), dot(points[c], v)};
      low = {std::min(low.u, f.u), std::min(low.v, f.v)};
      high = {std::max(high.u, f.u), std::max(high.v, f.v)};
      // The index is taken before the push, so it names the entry added next; at and corner_of
      // must grow together.
      flat.push_back(at.size());
      at.push_back(f);
      corner_of.push_back(c);
    }
    flat_loops.push_back(std::move(flat));
  }
  const double size = std::max(high.u - low.u, high.v - low.v);
  std::vector<size_t> outer;
  std::vector<std::vector<size_t>> holes;
  size_t corners = 0;
  for (auto& loop : flat_loops) {
    loop = thinned(at, loop, tolerance);
    const double area = signed_area(at, loop);
    corners += loop.size();
    // The projection turns counter-clockwise about the normal, so an outer loop has positive area
    // and a hole, wound the other way, negative.
    if (area > 0 && outer.empty()) {
      outer = loop;
    } else if (area < 0) {
      holes.push_back(loop);
    } else {
      return false;  // a second outer loop, or one of no area
    }
  }
  if (outer.empty() || corners > max_corners) return false;
  if (!bridge_holes(at, outer, holes)) return false;
  std::vector<std::array<size_t, 3>> ears;
  if (!cut_into_ears(at, outer, size, ears)) return false;
  // Thinning moves the outline by at most the tolerance: ears that overlap, where it
  // made loops cross, would add more area than that.
  double before = 0, after = 0, perimeter = 0;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const Point& a = points[triangles[t]];
    before += dot(cross(minus(points[triangles[t + 1]], a), minus(points[triangles[t + 2]], a)), n) / 2;
  }
  for (const auto& loop : loops) {
    for (size_t k = 0; k < loop.size(); ++k) perimeter += length(minus(points[loop[(k + 1) % loop.size()]], points[loop[k]]));
  }
  for (const auto& ear : ears) after += turn(at[ear[0]], at[ear[1]], at[ear[2]]) / 2;
  // For a 10 by 10 square and a tolerance of 0.01 the areas may differ by 0.01 * 40 = 0.4; the
  // second term only allows for rounding.
  if (std::fabs(after - before) > tolerance * perimeter + 1e-9 * size * size) return false;
  filled.clear();
  for (const auto& ear : ears) {
    for (size_t k : ear) filled.push_back(corner_of[k]);
  }
  return true;
}
