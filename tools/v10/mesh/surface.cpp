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

std::vector<bool> backs_that_fit(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& open, size_t face_room, size_t vertex_room) {
  const EdgeUsers users = users_of_edges(polygons);
  std::vector<std::vector<size_t>> candidates;
  std::vector<double> area;
  for (auto& surface : surfaces(polygons, users)) {
    if (!open[surface[0]]) continue;
    double a = 0;
    for (size_t f : surface) a += length(normal_of(points, polygons[f]));
    candidates.push_back(std::move(surface));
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
          std::reverse(polygons[other].begin(), polygons[other].end());
          std::reverse(joined[other].begin(), joined[other].end());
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
      for (size_t f : component) std::reverse(polygons[f].begin(), polygons[f].end());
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
