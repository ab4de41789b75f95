// Open surfaces, outward winding, back faces, creases and non-manifold edges.
#include "surface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <unordered_map>

namespace {

uint64_t edge_key(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
}

using EdgeUsers = std::unordered_map<uint64_t, std::vector<size_t>>;

EdgeUsers users_of_edges(const std::vector<Polygon>& polygons) {
  EdgeUsers users;
  for (size_t f = 0; f < polygons.size(); ++f) {
    const auto& p = polygons[f];
    for (size_t k = 0; k < p.size(); ++k) users[edge_key(p[k], p[(k + 1) % p.size()])].push_back(f);
  }
  return users;
}

Point normal_of(const std::vector<Point>& points, const Polygon& polygon) {
  return newell_normal(polygon.size(), [&](size_t k) { return points[polygon[k]]; });
}

// Polygons joined across edges that exactly two of them share, each surface in the
// order it was reached from its first polygon.
std::vector<std::vector<size_t>> surfaces(const std::vector<Polygon>& polygons, const EdgeUsers& users) {
  std::vector<bool> reached(polygons.size(), false);
  std::vector<std::vector<size_t>> all;
  for (size_t seed = 0; seed < polygons.size(); ++seed) {
    if (reached[seed]) continue;
    reached[seed] = true;
    std::vector<size_t> surface{seed};
    for (size_t next = 0; next < surface.size(); ++next) {
      const auto& p = polygons[surface[next]];
      for (size_t k = 0; k < p.size(); ++k) {
        const auto& those = users.at(edge_key(p[k], p[(k + 1) % p.size()]));
        if (those.size() != 2) continue;
        for (size_t other : those) {
          if (!reached[other]) {
            reached[other] = true;
            surface.push_back(other);
          }
        }
      }
    }
    all.push_back(std::move(surface));
  }
  return all;
}

// Turned the other way about its first corner, which stays first: a polygon that is
// not flat keeps the surface of its fan from there.
void reverse_from_first(Polygon& polygon) { std::reverse(polygon.begin() + 1, polygon.end()); }

bool walks(const Polygon& p, uint32_t a, uint32_t b) {
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] == a && p[(k + 1) % p.size()] == b) return true;
  }
  return false;
}

// For each corner of each polygon, the group of faces around its vertex it shades with:
// faces around a vertex join across the edges at it that are no sharper than the angle.
// Returns, per polygon and corner, the group number at that vertex (0 is the first).
std::vector<std::vector<uint32_t>> crease_groups(const std::vector<Point>& points,
                                                 const std::vector<Polygon>& polygons, double degrees,
                                                 size_t& added) {
  const double limit = std::cos(degrees * 3.141592653589793 / 180);
  std::vector<Point> normals;
  for (const auto& p : polygons) normals.push_back(unit(normal_of(points, p)));
  const EdgeUsers users = users_of_edges(polygons);
  std::vector<std::vector<std::pair<size_t, size_t>>> around(points.size());  // polygon, corner
  for (size_t f = 0; f < polygons.size(); ++f) {
    for (size_t k = 0; k < polygons[f].size(); ++k) around[polygons[f][k]].push_back({f, k});
  }
  std::vector<std::vector<uint32_t>> group(polygons.size());
  for (size_t f = 0; f < polygons.size(); ++f) group[f].assign(polygons[f].size(), 0);
  added = 0;
  for (size_t v = 0; v < points.size(); ++v) {
    const auto& uses = around[v];
    if (uses.size() < 2) continue;
    std::vector<size_t> parent(uses.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < uses.size(); ++i) {
      const auto& p = polygons[uses[i].first];
      const size_t k = uses[i].second;
      for (uint32_t w : {p[(k + 1) % p.size()], p[(k + p.size() - 1) % p.size()]}) {
        const auto& those = users.at(edge_key(static_cast<uint32_t>(v), w));
        if (those.size() != 2) continue;
        const size_t other = those[0] == uses[i].first ? those[1] : those[0];
        if (dot(normals[uses[i].first], normals[other]) < limit) continue;
        for (size_t j = 0; j < uses.size(); ++j) {
          if (uses[j].first == other) parent[find_root(parent, j)] = find_root(parent, i);
        }
      }
    }
    std::vector<size_t> root_number(uses.size(), SIZE_MAX);
    uint32_t groups = 0;
    for (size_t i = 0; i < uses.size(); ++i) {
      const size_t root = find_root(parent, i);
      if (root_number[root] == SIZE_MAX) root_number[root] = groups++;
      group[uses[i].first][uses[i].second] = static_cast<uint32_t>(root_number[root]);
    }
    added += groups - 1;
  }
  return group;
}

// The edges of the surface that one polygon uses, walked into loops, and the area
// the loops span, as twice the area like the length of a Newell normal.
double area_of_holes(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                     const std::vector<size_t>& surface, const EdgeUsers& users) {
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  std::unordered_map<uint32_t, std::vector<size_t>> at;  // corner -> its open edges
  for (size_t f : surface) {
    const auto& p = polygons[f];
    for (size_t k = 0; k < p.size(); ++k) {
      const uint32_t a = p[k], b = p[(k + 1) % p.size()];
      if (users.at(edge_key(a, b)).size() != 1) continue;
      at[a].push_back(edges.size());
      at[b].push_back(edges.size());
      edges.push_back({a, b});
    }
  }
  std::vector<bool> walked(edges.size(), false);
  double area = 0;
  for (size_t start = 0; start < edges.size(); ++start) {
    if (walked[start]) continue;
    walked[start] = true;
    std::vector<uint32_t> loop{edges[start].first};
    uint32_t corner = edges[start].second;
    while (corner != loop.front()) {
      loop.push_back(corner);
      size_t next = edges.size();
      for (size_t e : at[corner]) {
        if (!walked[e]) {
          next = e;
          break;
        }
      }
      if (next == edges.size()) break;  // a loop that does not close spans what its corners span
      walked[next] = true;
      corner = edges[next].first == corner ? edges[next].second : edges[next].first;
    }
    area += length(newell_normal(loop.size(), [&](size_t k) { return points[loop[k]]; }));
  }
  return area;
}

}  // namespace

std::vector<bool> on_open_surface(const std::vector<Point>& points, const std::vector<Polygon>& polygons) {
  const EdgeUsers users = users_of_edges(polygons);
  std::vector<bool> open(polygons.size(), false);
  for (const auto& surface : surfaces(polygons, users)) {
    double area = 0;
    for (size_t f : surface) area += length(normal_of(points, polygons[f]));
    const double holes = area_of_holes(points, polygons, surface, users);
    const bool is_open = holes > 0 && holes >= small_holes * area;
    for (size_t f : surface) open[f] = is_open;
  }
  return open;
}

namespace {

// A view of the polygons from one direction, the nearest surface at each pixel.
struct BackView {
  int size = 0;
  std::vector<double> back_area;  // per polygon, the pixels its back spans here, 0 for a front
  std::vector<float> nearness;  // the reciprocal of the nearest distance along the view, per pixel
  std::vector<int32_t> owner;   // 2 f for polygon f's front, 2 f + 1 for its back, -1 for none
};

// Directions about evenly spread over the sphere (a Fibonacci spiral).
Point view_direction(size_t i, size_t count) {
  const double z = 1 - (2 * static_cast<double>(i) + 1) / static_cast<double>(count);
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  const double turn = static_cast<double>(i) * 2.399963229728653;  // the golden angle
  return {r * std::cos(turn), r * std::sin(turn), z};
}

struct Projected {
  double x, y, nearness;
};

// Fills one triangle into the view where it is nearer than what is there: the
// reciprocal of depth is linear over the screen.
void fill_triangle(const Projected& a, const Projected& b, const Projected& c, int32_t owner, float bias,
                   BackView& view) {
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (area == 0) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(view.size - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(view.size - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  // The weights of b and c as planes over the screen, and the nearness with them.
  const double bx = (c.y - a.y) / area, by = -(c.x - a.x) / area;
  const double cx = -(b.y - a.y) / area, cy = (b.x - a.x) / area;
  const double nx = bx * (b.nearness - a.nearness) + cx * (c.nearness - a.nearness);
  const double ny = by * (b.nearness - a.nearness) + cy * (c.nearness - a.nearness);
  for (int y = y0; y <= y1; ++y) {
    const double dy = y + 0.5 - a.y;
    const double dx0 = x0 + 0.5 - a.x;
    double wb = bx * dx0 + by * dy, wc = cx * dx0 + cy * dy;
    double nearness = a.nearness + nx * dx0 + ny * dy;
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(view.size) + static_cast<size_t>(x0);
    for (int x = x0; x <= x1; ++x, wb += bx, wc += cx, nearness += nx, ++at) {
      if (wb < 0 || wc < 0 || wb + wc > 1) continue;
      const auto near = static_cast<float>(nearness) * bias;
      if (near > view.nearness[at]) {
        view.nearness[at] = near;
        view.owner[at] = owner;
      }
    }
  }
}

// Draws every polygon, each fanned from its first corner, seen from the eye at
// `distance` from the centre along `toward`, into the view.
void draw_view(const std::vector<Point>& points, const std::vector<Polygon>& polygons, const Point& centre,
               double radius, double distance, double focal, const Point& toward, BackView& view) {
  const Point across = unit(std::fabs(toward[2]) < 0.9 ? cross(toward, Point{0, 0, 1}) : cross(toward, Point{1, 0, 0}));
  const Point up = cross(toward, across);
  view.nearness.assign(static_cast<size_t>(view.size * view.size), 0);
  view.back_area.assign(polygons.size(), 0);
  view.owner.assign(view.nearness.size(), -1);
  // A back within a thousandth of the radius of a front at the same pixel loses to
  // it: a fold's two sides at one edge, a face's own back along its border.
  const auto back_bias = static_cast<float>(1 - 1e-3 * radius / distance);
  const double middle = view.size / 2.0;
  std::vector<Projected> projected(points.size());
  for (size_t v = 0; v < points.size(); ++v) {
    const Point p = minus(points[v], centre);
    const double nearness = 1 / (distance - dot(p, toward));
    projected[v] = {middle + dot(p, across) * focal * nearness, middle - dot(p, up) * focal * nearness, nearness};
  }
  for (size_t f = 0; f < polygons.size(); ++f) {
    const Polygon& polygon = polygons[f];
    // Wound outward, a polygon's front turns counter-clockwise on the screen (rows down).
    double turning = 0;
    for (size_t k = 0; k < polygon.size(); ++k) {
      const Projected &a = projected[polygon[k]], &b = projected[polygon[(k + 1) % polygon.size()]];
      turning += a.x * b.y - b.x * a.y;
    }
    if (turning == 0) continue;
    const bool back = turning > 0;
    view.back_area[f] = back ? turning / 2 : 0;
    for (size_t k = 1; k + 1 < polygon.size(); ++k) {
      fill_triangle(projected[polygon[0]], projected[polygon[k]], projected[polygon[k + 1]],
                    static_cast<int32_t>(2 * f + (back ? 1 : 0)), back ? back_bias : 1.0F, view);
    }
  }
}

}  // namespace

std::vector<bool> backs_seen(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                             const std::vector<bool>& which, bool estimate) {
  std::vector<bool> seen(polygons.size(), false);
  if (std::none_of(which.begin(), which.end(), [](bool b) { return b; })) return seen;
  Point low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const Polygon& polygon : polygons) {
    for (uint32_t c : polygon) {
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], points[c][k]);
        high[k] = std::max(high[k], points[c][k]);
      }
    }
  }
  const Point centre = times(plus(low, high), 0.5);
  double radius = 0;
  for (const Polygon& polygon : polygons) {
    for (uint32_t c : polygon) radius = std::max(radius, length(minus(points[c], centre)));
  }
  if (!(radius > 0)) return which;
  const double distance = radius * back_view_distance;
  // An estimate looks from half the directions at half the scale.
  const size_t views = estimate ? back_views / 2 : back_views;
  const int shrink = estimate ? 2 : 1;
  const uint32_t pixels_seen = back_pixels_seen / static_cast<uint32_t>(shrink * shrink);
  BackView view;
  view.size = back_view_pixels / shrink;
  std::vector<uint32_t> pixels(polygons.size());
  auto unseen = static_cast<size_t>(std::count(which.begin(), which.end(), true));
  // The directions in a stride that crosses the sphere, so that both sides of a sheet
  // come early; the views stop once every marked back is seen.
  for (size_t k = 0; k < views && unseen > 0; ++k) {
    const size_t i = k * 37 % views;
    draw_view(points, polygons, centre, radius, distance, back_view_focal / shrink, view_direction(i, views), view);
    std::fill(pixels.begin(), pixels.end(), 0);
    for (int32_t owner : view.owner) {
      if (owner >= 0 && (owner & 1) != 0) ++pixels[static_cast<size_t>(owner / 2)];
    }
    for (size_t f = 0; f < polygons.size(); ++f) {
      // A small back shows whole or not at all; a large one glimpsed through a slit
      // shows no more than the slit.
      if (which[f] && !seen[f] && pixels[f] > 0 &&
          (pixels[f] >= pixels_seen || pixels[f] >= 0.5 * view.back_area[f])) {
        seen[f] = true;
        --unseen;
      }
    }
  }
  return seen;
}

Point nearest_on_triangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const Point ab = minus(b, a), ac = minus(c, a), ap = minus(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Point bp = minus(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return plus(a, times(ab, d1 / (d1 - d3)));
  const Point cp = minus(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return plus(a, times(ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return plus(b, times(minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double denominator = 1 / (va + vb + vc);
  return plus(a, plus(times(ab, vb * denominator), times(ac, vc * denominator)));
}

void NearestTriangle::add(const Point& a, const Point& b, const Point& c) {
  const Point centre = times(plus(plus(a, b), c), 1.0 / 3);
  const double reach = std::max({length(minus(a, centre)), length(minus(b, centre)), length(minus(c, centre))});
  triangles_.push_back({a, b, c, centre, reach});
  reach_ = std::max(reach_, reach);
  sorted_ = false;
}

double NearestTriangle::distance(const Point& p) {
  if (triangles_.empty()) return HUGE_VAL;
  if (!sorted_) {
    std::sort(triangles_.begin(), triangles_.end(),
              [](const Triangle& a, const Triangle& b) { return a.centre[0] < b.centre[0]; });
    sorted_ = true;
  }
  auto to = [&](const Triangle& t) { return length(minus(p, nearest_on_triangle(p, t.a, t.b, t.c))); };
  double nearest = to(triangles_[last_]);
  const auto from = static_cast<size_t>(std::lower_bound(triangles_.begin(), triangles_.end(), p[0],
                                                         [](const Triangle& t, double x) { return t.centre[0] < x; }) -
                                        triangles_.begin());
  auto look = [&](size_t t) {
    const Triangle& triangle = triangles_[t];
    if (length(minus(p, triangle.centre)) - triangle.reach >= nearest) return;
    const double d = to(triangle);
    if (d < nearest) {
      nearest = d;
      last_ = t;
    }
  };
  for (size_t t = from; t < triangles_.size() && triangles_[t].centre[0] - p[0] - reach_ < nearest; ++t) look(t);
  for (size_t t = from; t > 0 && p[0] - triangles_[t - 1].centre[0] - reach_ < nearest; --t) look(t - 1);
  return nearest;
}

std::vector<bool> near_triangles(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& which, const std::vector<Point>& triangles, double within) {
  std::vector<bool> near(polygons.size(), false);
  NearestTriangle nearest;
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) nearest.add(triangles[t], triangles[t + 1], triangles[t + 2]);
  for (size_t f = 0; f < polygons.size(); ++f) {
    if (!which[f]) continue;
    Point middle{0, 0, 0};
    for (uint32_t c : polygons[f]) {
      middle = plus(middle, points[c]);
      if (nearest.distance(points[c]) <= within) near[f] = true;
      if (near[f]) break;
    }
    if (!near[f]) near[f] = nearest.distance(times(middle, 1.0 / static_cast<double>(polygons[f].size()))) <= within;
  }
  return near;
}

std::vector<bool> backs_shown_in_source(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                        const std::vector<bool>& which, const std::vector<Point>& source_backs,
                                        double within, bool estimate) {
  // Drawn only when some open face lies near the source's backs: most sources show none.
  return backs_seen(points, polygons, near_triangles(points, polygons, which, source_backs, within), estimate);
}

std::vector<bool> backs_that_fit(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& needs_back, size_t face_room, size_t vertex_room) {
  const EdgeUsers users = users_of_edges(polygons);
  std::vector<std::vector<size_t>> candidates;
  std::vector<double> area;
  for (auto& surface : surfaces(polygons, users)) {
    std::vector<size_t> backed;
    double a = 0;
    for (size_t f : surface) {
      if (!needs_back[f]) continue;
      backed.push_back(f);
      a += length(normal_of(points, polygons[f]));
    }
    if (backed.empty()) continue;
    candidates.push_back(std::move(backed));
    area.push_back(a);
  }
  std::vector<size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] > area[b]; });
  std::vector<bool> backed(polygons.size(), false);
  for (size_t s : order) {
    std::vector<bool> these(polygons.size(), false);
    for (size_t f : candidates[s]) these[f] = true;
    const size_t corners = points_of(points.size(), polygons, these);
    if (candidates[s].size() > face_room || corners > vertex_room) continue;
    face_room -= candidates[s].size();
    vertex_room -= corners;
    for (size_t f : candidates[s]) backed[f] = true;
  }
  return backed;
}

size_t points_of(size_t point_count, const std::vector<Polygon>& polygons, const std::vector<bool>& which) {
  std::vector<bool> used(point_count, false);
  size_t count = 0;
  for (size_t f = 0; f < polygons.size(); ++f) {
    if (!which[f]) continue;
    for (uint32_t c : polygons[f]) {
      if (!used[c]) {
        used[c] = true;
        ++count;
      }
    }
  }
  return count;
}

void wind_outward(const std::vector<Point>& points, std::vector<Polygon>& polygons) {
  // Corners at one position join their faces even when they are copies.
  std::map<Point, uint32_t> first_at;
  std::vector<uint32_t> same(points.size());
  for (size_t v = 0; v < points.size(); ++v) same[v] = first_at.insert({points[v], static_cast<uint32_t>(v)}).first->second;
  std::vector<Polygon> joined = polygons;
  for (auto& p : joined) {
    for (auto& c : p) c = same[c];
  }
  const EdgeUsers users = users_of_edges(joined);
  std::vector<bool> done(polygons.size(), false);
  for (size_t seed = 0; seed < polygons.size(); ++seed) {
    if (done[seed]) continue;
    done[seed] = true;
    std::vector<size_t> component{seed};
    bool open = false;
    for (size_t next = 0; next < component.size(); ++next) {
      const size_t f = component[next];
      const Polygon p = joined[f];
      for (size_t k = 0; k < p.size(); ++k) {
        const uint32_t a = p[k], b = p[(k + 1) % p.size()];
        const auto& those = users.at(edge_key(a, b));
        if (those.size() == 1) open = true;
        if (those.size() != 2) continue;
        const size_t other = those[0] == f ? those[1] : those[0];
        if (done[other]) continue;
        done[other] = true;
        // A neighbour that agrees walks the shared edge the other way.
        if (walks(joined[other], a, b)) {
          reverse_from_first(polygons[other]);
          reverse_from_first(joined[other]);
        }
        component.push_back(other);
      }
    }
    Point centre{0, 0, 0};
    size_t corners = 0;
    for (size_t f : component) {
      for (uint32_t c : polygons[f]) {
        centre = plus(centre, points[c]);
        ++corners;
      }
    }
    centre = times(centre, 1.0 / static_cast<double>(corners));
    double volume = 0, area = 0, reach = 0;
    Point facing{0, 0, 0};
    for (size_t f : component) {
      const auto& p = polygons[f];
      const Point p0 = minus(points[p[0]], centre);
      for (size_t k = 1; k + 1 < p.size(); ++k) {
        volume += dot(p0, cross(minus(points[p[k]], centre), minus(points[p[k + 1]], centre)));
      }
      const Point n = normal_of(points, p);
      area += length(n);
      facing = plus(facing, n);
      for (uint32_t c : p) reach = std::max(reach, length(minus(points[c], centre)));
    }
    // A sheet encloses next to nothing about its middle: what shows is the side
    // turned to the viewer, who looks along -y at the first frame, from a little above.
    bool turn_over = volume < 0;
    if ((open && std::fabs(volume) < 0.1 * area * reach) || std::fabs(volume) < 0.002 * area * reach) {
      turn_over = dot(facing, Point{0, 1, 0.25}) < 0;
    }
    if (turn_over) {
      for (size_t f : component) reverse_from_first(polygons[f]);
    }
  }
}

void add_back_faces(std::vector<Point>& points, std::vector<Polygon>& polygons, const std::vector<bool>& which) {
  std::vector<uint32_t> copy(points.size(), UINT32_MAX);
  const size_t fronts = polygons.size();
  for (size_t f = 0; f < fronts; ++f) {
    if (!which[f]) continue;
    Polygon back;
    for (auto it = polygons[f].rbegin(); it != polygons[f].rend(); ++it) {
      if (copy[*it] == UINT32_MAX) {
        copy[*it] = static_cast<uint32_t>(points.size());
        points.push_back(points[*it]);
      }
      back.push_back(copy[*it]);
    }
    polygons.push_back(back);
  }
}

size_t crease_corners(const std::vector<Point>& points, const std::vector<Polygon>& polygons, double degrees) {
  size_t added = 0;
  crease_groups(points, polygons, degrees, added);
  return added;
}

size_t split_creases(std::vector<Point>& points, std::vector<Polygon>& polygons, double degrees) {
  size_t added = 0;
  const auto group = crease_groups(points, polygons, degrees, added);
  const size_t original = points.size();
  std::vector<std::vector<uint32_t>> copy_of(original);  // per vertex: its copies for groups 1, 2, ...
  for (size_t f = 0; f < polygons.size(); ++f) {
    for (size_t k = 0; k < polygons[f].size(); ++k) {
      const uint32_t g = group[f][k];
      if (g == 0) continue;
      const uint32_t v = polygons[f][k];
      auto& copies = copy_of[v];
      while (copies.size() < g) {
        copies.push_back(static_cast<uint32_t>(points.size()));
        points.push_back(points[v]);
      }
      polygons[f][k] = copies[g - 1];
    }
  }
  return added;
}

size_t drop_non_manifold(const std::vector<Point>& points, std::vector<Polygon>& polygons) {
  EdgeUsers users = users_of_edges(polygons);
  std::unordered_map<uint64_t, size_t> count;
  for (const auto& [edge, those] : users) count[edge] = those.size();
  std::vector<double> area(polygons.size());
  for (size_t f = 0; f < polygons.size(); ++f) area[f] = length(normal_of(points, polygons[f]));
  std::vector<size_t> order(polygons.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return area[a] < area[b]; });
  std::vector<bool> dropped(polygons.size(), false);
  size_t total = 0;
  for (size_t f : order) {
    const auto& p = polygons[f];
    bool crowded = false;
    for (size_t k = 0; k < p.size(); ++k) crowded = crowded || count[edge_key(p[k], p[(k + 1) % p.size()])] > 2;
    if (!crowded) continue;
    for (size_t k = 0; k < p.size(); ++k) --count[edge_key(p[k], p[(k + 1) % p.size()])];
    dropped[f] = true;
    ++total;
  }
  std::vector<Polygon> kept;
  for (size_t f = 0; f < polygons.size(); ++f) {
    if (!dropped[f]) kept.push_back(std::move(polygons[f]));
  }
  polygons = std::move(kept);
  return total;
}
