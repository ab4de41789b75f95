// Welding within a tolerance, parts, budgets in proportion to area, bounded
// simplification, the coarse simplifier as a last resort, and the search for the
// largest result that fits.
#include "simplify.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "outline.h"
#include "polygons.h"
#include "quadric_decimation.h"
#include "scene/scene.h"
#include "surface.h"

namespace {

// Corners closer than this part of the model's diagonal are one corner.
constexpr double weld_fraction = 1e-5;
// Parts whose diagonal is under this part of the model's stay under two pixels on the screen.
constexpr double tiny_fraction = 0.01;
// Tiny parts go only while what goes stays under this part of the surface.
constexpr double tiny_area_fraction = 0.05;
// Fewest triangles a part is cut to, so that it keeps some shape.
constexpr size_t part_minimum = 6;
// Larger meshes are first brought to about this many triangles at a small error.
constexpr size_t working_triangles = 20000;
constexpr double working_error = 0.002;
// The careful simplifier's error bounds, tried in turn, as parts of the model's size.
constexpr double error_bounds[] = {0.01, 0.02, 0.04, 0.08};
// A part whose corners all lie within this part of its diagonal of one plane is flat:
// lettering, signs, panels. Lines of lettering are told apart in planes this close.
constexpr double flat_part_fraction = 1e-4;

std::string percent(double fraction) {
  char text[32];
  const double p = 100 * fraction;
  std::snprintf(text, sizeof text, p >= 99.5 ? "%.0f%%" : "%.2g%%", p);
  return text;
}

struct Box {
  Point low{0, 0, 0}, high{0, 0, 0};
  double diagonal() const { return length(minus(high, low)); }
  double extent() const { return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}); }
};

template <typename Corners>
Box box_of(const std::vector<Point>& points, const Corners& corners) {
  Box box;
  bool first = true;
  for (uint32_t c : corners) {
    for (int k = 0; k < 3; ++k) {
      box.low[k] = first ? points[c][k] : std::min(box.low[k], points[c][k]);
      box.high[k] = first ? points[c][k] : std::max(box.high[k], points[c][k]);
    }
    first = false;
  }
  return box;
}

struct Triangles {
  std::vector<Point> points;
  std::vector<uint32_t> corners;
};

// Corners within the tolerance of an earlier corner take its number; triangles left
// with a repeated corner go, and so does a second copy of a triangle, either way round.
// Returns the corners merged.
size_t weld_close(Triangles& mesh, double tolerance) {
  std::vector<uint32_t> renumber(mesh.points.size(), UINT32_MAX);
  std::vector<Point> points;
  size_t merged = 0;
  struct CellHash {
    size_t operator()(const std::array<int64_t, 3>& c) const {
      return mix_hash(static_cast<uint64_t>(c[0]), static_cast<uint64_t>(c[1]), static_cast<uint64_t>(c[2]));
    }
  };
  std::unordered_map<std::array<int64_t, 3>, std::vector<uint32_t>, CellHash> cells;
  // Cells twice the tolerance wide: the corners within it of a point lie in the two
  // cells nearest the point along each axis.
  const double cell_size = 2 * tolerance;
  cells.reserve(mesh.points.size());
  for (uint32_t corner : mesh.corners) {
    if (renumber[corner] != UINT32_MAX) continue;
    const Point& p = mesh.points[corner];
    std::array<int64_t, 3> cell{}, toward{};
    for (int k = 0; k < 3; ++k) {
      const double at = p[k] / cell_size;
      cell[k] = static_cast<int64_t>(std::floor(at));
      toward[k] = at - std::floor(at) < 0.5 ? -1 : 1;
    }
    uint32_t found = UINT32_MAX;
    for (int n = 0; n < 8; ++n) {
      const auto near = cells.find({cell[0] + (n & 1 ? toward[0] : 0), cell[1] + (n & 2 ? toward[1] : 0),
                                    cell[2] + (n & 4 ? toward[2] : 0)});
      if (near == cells.end()) continue;
      for (uint32_t other : near->second) {
        if (other < found && length(minus(points[other], p)) <= tolerance) found = other;
      }
    }
    if (found == UINT32_MAX) {
      found = static_cast<uint32_t>(points.size());
      points.push_back(p);
      cells[cell].push_back(found);
    } else {
      ++merged;
    }
    renumber[corner] = found;
  }
  std::vector<uint32_t> corners;
  struct TriangleHash {
    size_t operator()(const std::array<uint32_t, 3>& t) const { return mix_hash(t[0], t[1], t[2]); }
  };
  std::unordered_set<std::array<uint32_t, 3>, TriangleHash> seen;
  seen.reserve(mesh.corners.size() / 3);
  for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
    const uint32_t a = renumber[mesh.corners[t]], b = renumber[mesh.corners[t + 1]], c = renumber[mesh.corners[t + 2]];
    if (a == b || b == c || a == c) continue;
    std::array<uint32_t, 3> key{a, b, c};
    std::sort(key.begin(), key.end());
    if (!seen.insert(key).second) continue;
    corners.insert(corners.end(), {a, b, c});
  }
  mesh.points = std::move(points);
  mesh.corners = std::move(corners);
  return merged;
}

struct Part {
  std::vector<Point> points;
  std::vector<float> positions;
  std::vector<uint32_t> corners;
  double area = 0;
  Box box;
  size_t read = 0;  // its triangles as read, before any simplification
  // A flat part's outline and holes filled with the fewest triangles, their count and
  // the polygons they merge into; none for a part that is not flat.
  std::vector<uint32_t> outline_corners;
  size_t outline = 0, outline_faces = 0, outline_points = 0;
  Point normal{0, 0, 0};  // of a flat part, unit length
  bool lettering = false;  // in a line of flat parts
  size_t triangles() const { return corners.size() / 3; }
  // The fewest triangles it is cut to, so that it keeps its shape.
  size_t floor() const { return outline > 0 ? outline : std::min(triangles(), part_minimum); }
};

Part make_part(const std::vector<Point>& points, const std::vector<uint32_t>& corners) {
  Part part;
  std::unordered_map<uint32_t, uint32_t> local;
  for (uint32_t c : corners) {
    const auto [at, added] = local.insert({c, static_cast<uint32_t>(part.points.size())});
    if (added) part.points.push_back(points[c]);
    part.corners.push_back(at->second);
  }
  for (const auto& p : part.points) {
    for (double c : p) part.positions.push_back(static_cast<float>(c));
  }
  for (size_t t = 0; t < part.corners.size(); t += 3) {
    const Point& a = part.points[part.corners[t]];
    part.area += length(cross(minus(part.points[part.corners[t + 1]], a), minus(part.points[part.corners[t + 2]], a))) / 2;
  }
  part.box = box_of(part.points, part.corners);
  part.read = part.triangles();
  return part;
}

// Triangles joined by shared corners, each part in the order of its first triangle.
std::vector<Part> split_parts(const Triangles& mesh) {
  std::vector<uint32_t> parent(mesh.points.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t t = 0; t < mesh.corners.size(); t += 3) {
    for (int k = 1; k < 3; ++k) {
      parent[find_root(parent, mesh.corners[t + k])] = find_root(parent, mesh.corners[t]);
    }
  }
  std::unordered_map<uint32_t, size_t> number_of;
  std::vector<std::vector<uint32_t>> corners;
  for (size_t t = 0; t < mesh.corners.size(); t += 3) {
    const auto [at, added] = number_of.insert({find_root(parent, mesh.corners[t]), corners.size()});
    if (added) corners.emplace_back();
    corners[at->second].insert(corners[at->second].end(), &mesh.corners[t], &mesh.corners[t] + 3);
  }
  std::vector<Part> parts;
  for (const auto& c : corners) parts.push_back(make_part(mesh.points, c));
  return parts;
}

// The part's triangles cut to about the target with an error bound given as a part
// of the model's extent; the error reached comes back the same way.
std::vector<uint32_t> simplify_part(const Part& part, size_t target, double bound, bool coarse, double model_extent,
                                    double& error) {
  error = 0;
  if (target >= part.triangles()) return part.corners;
  const double scale = part.box.extent() > 0 ? model_extent / part.box.extent() : 1;
  std::vector<uint32_t> kept(part.corners.size());
  float reached = 0;
  const size_t count =
      coarse ? meshopt_simplifySloppy(kept.data(), part.corners.data(), part.corners.size(), part.positions.data(),
                                      part.points.size(), sizeof(float) * 3, target * 3,
                                      static_cast<float>(bound * scale), &reached)
             : meshopt_simplify(kept.data(), part.corners.data(), part.corners.size(), part.positions.data(),
                                part.points.size(), sizeof(float) * 3, target * 3, static_cast<float>(bound * scale),
                                0, &reached);
  kept.resize(count);
  error = reached / scale;
  return kept;
}

Point area_normal(const Part& part) {
  Point normal{0, 0, 0};
  for (size_t t = 0; t < part.corners.size(); t += 3) {
    const Point& a = part.points[part.corners[t]];
    normal = plus(normal, cross(minus(part.points[part.corners[t + 1]], a), minus(part.points[part.corners[t + 2]], a)));
  }
  return normal;
}

bool is_flat(const Part& part, const Point& normal) {
  if (length(normal) == 0) return false;
  const Point direction = unit(normal);
  const Point& origin = part.points[part.corners[0]];
  const double limit = flat_part_fraction * part.box.diagonal();
  return std::all_of(part.points.begin(), part.points.end(),
                     [&](const Point& p) { return std::fabs(dot(minus(p, origin), direction)) <= limit; });
}

// What a flat part keeps at no visible loss: its outline and holes, within the
// tolerance, with the corners inside and those along straight edges gone.
void find_outline(Part& part, double tolerance) {
  const Point normal = area_normal(part);
  if (!is_flat(part, normal)) return;
  std::vector<uint32_t> filled;
  if (!fill_outline(part.points, part.corners, normal, tolerance, max_vertices, filled) || filled.empty() ||
      filled.size() >= part.corners.size()) {
    return;
  }
  part.outline = filled.size() / 3;
  part.outline_faces = merge_triangles(part.points, filled, tolerance).size();
  part.outline_points = std::set<uint32_t>(filled.begin(), filled.end()).size();
  part.outline_corners = std::move(filled);
  part.normal = unit(normal);
}

// Its faces and vertices at the fewest.
std::pair<size_t, size_t> floor_cost(const Part& part) {
  if (part.outline > 0) return {std::min(part.outline, part.outline_faces), part.outline_points};
  return {part.floor(), part.floor() + 2};
}

// A part's extent along a direction.
std::pair<double, double> span(const Part& part, const Point& direction) {
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const Point& p : part.points) {
    low = std::min(low, dot(p, direction));
    high = std::max(high, dot(p, direction));
  }
  return {low, high};
}

// Parts kept or dropped together, the largest by area first: a line of lettering
// (flat parts in one plane, side by side at about one height, up being the
// screen's up, or the front where the plane lies flat), else a part alone.
struct Unit {
  std::vector<size_t> parts;
  double area = 0;
};

std::vector<Unit> units_by_area(const std::vector<Part>& parts, double extent) {
  struct Placed {
    size_t part;
    double offset;
    std::pair<double, double> height, along;
  };
  std::vector<Placed> flat;
  for (size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    if (part.outline == 0) continue;
    Point up = minus(Point{0, 0, 1}, times(part.normal, part.normal[2]));
    if (length(up) < 0.5) up = minus(Point{0, 1, 0}, times(part.normal, part.normal[1]));
    up = unit(up);
    const Point along = cross(part.normal, up);
    flat.push_back({p, dot(part.points[part.outline_corners[0]], part.normal), span(part, up), span(part, along)});
  }
  std::vector<size_t> parent(parts.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t i = 0; i < flat.size(); ++i) {
    for (size_t j = i + 1; j < flat.size(); ++j) {
      const Placed &a = flat[i], &b = flat[j];
      if (dot(parts[a.part].normal, parts[b.part].normal) < 0.9999 ||
          std::fabs(a.offset - b.offset) > flat_part_fraction * extent) {
        continue;
      }
      const double height_a = a.height.second - a.height.first, height_b = b.height.second - b.height.first;
      const double overlap = std::min(a.height.second, b.height.second) - std::max(a.height.first, b.height.first);
      const double gap = std::max(a.along.first, b.along.first) - std::min(a.along.second, b.along.second);
      if (overlap >= 0.5 * std::min(height_a, height_b) && gap <= std::max(height_a, height_b)) {
        parent[find_root(parent, b.part)] = find_root(parent, a.part);
      }
    }
  }
  std::vector<Unit> units;
  std::vector<size_t> unit_of(parts.size(), SIZE_MAX);
  for (size_t p = 0; p < parts.size(); ++p) {
    const size_t root = find_root(parent, p);
    if (unit_of[root] == SIZE_MAX) {
      unit_of[root] = units.size();
      units.emplace_back();
    }
    units[unit_of[root]].parts.push_back(p);
    units[unit_of[root]].area += parts[p].area;
  }
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.area > b.area; });
  return units;
}

struct Candidate {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  size_t triangles = 0;
  size_t face_cost = 0, vertex_cost = 0;
  double error = 0;
  size_t repaired = 0;
  size_t coarse_parts = 0;  // parts the careful simplifier stopped short on
  size_t outline_parts = 0;  // flat parts kept whole at their outlines
  bool together = false;     // decimated as one mesh: its error is measured once chosen
  // A little room is kept for what rounding to whole units adds (cut polygons, new open edges).
  bool fits() const {
    return !polygons.empty() && face_cost <= size_t{max_faces} - 6 && vertex_cost <= size_t{max_vertices} - 12;
  }
};

// Above this many triangles the parts decimated together are first decimated once to
// this many, and each count the search tries starts from that: a decimation of a mesh
// of millions takes seconds, and the search tries a dozen counts.
constexpr size_t decimation_start_most = 20000;

struct Parts {
  std::vector<Part> parts;
  double area = 0;
  double extent = 0;
  size_t triangles = 0;
  bool together = true;  // decimated as one mesh, else part by part
  // The source's triangles whose backs show, and how near them a face's back needs a
  // back face.
  std::vector<Point> source_backs;
  double source_backs_within = 0;
  // The parts that are not flat joined, decimated once to decimation_start_most; made
  // by the first search that needs it.
  mutable std::shared_ptr<QuadricMesh> decimation_start;
};

size_t share_of(const Parts& all, const Part& part, size_t target) {
  const auto share = static_cast<size_t>(std::llround(double(target) * part.area / std::max(all.area, 1e-300)));
  return std::min(part.triangles(), std::max(share, part.floor()));
}

// A flat part given no more than its outline needs is its outline, and so is
// lettering given more: what it is given past that would only cut it up.
bool at_outline(const Parts& all, const Part& part, size_t target) {
  return part.outline > 0 && (share_of(all, part, target) <= part.outline || part.lettering);
}

// Flat parts as by parts (at their outline where their share allows, else simplified
// alone), the rest decimated together by quadric error, so
// that the triangles go where the error is largest over the whole mesh, not by each
// part's area: a thin part (a leg, a rod) keeps what its shape needs, and corners
// move to where they fit their neighbourhood best. Each part's open edges weigh as
// much as its surface. False when it stops well short of the target, as it does
// where it cannot collapse more without tearing.
bool simplify_together(const Parts& all, size_t target, double bound, Candidate& c,
                       std::vector<uint32_t>& triangles) {
  QuadricMesh joined;
  size_t outline_triangles = 0, read = 0;
  // Flat parts as by parts: at the outline where the share allows, else simplified alone.
  std::vector<std::vector<uint32_t>> flat_kept(all.parts.size());
  for (size_t p = 0; p < all.parts.size(); ++p) {
    const Part& part = all.parts[p];
    if (part.outline > 0) {
      double error = 0;
      flat_kept[p] = at_outline(all, part, target)
                         ? part.outline_corners
                         : simplify_part(part, share_of(all, part, target), bound, false, all.extent, error);
      outline_triangles += flat_kept[p].size() / 3;
      continue;
    }
    const auto base = static_cast<int>(joined.points.size());
    joined.points.insert(joined.points.end(), part.points.begin(), part.points.end());
    for (size_t t = 0; t < part.corners.size(); t += 3) {
      joined.triangles.push_back({base + static_cast<int>(part.corners[t]), base + static_cast<int>(part.corners[t + 1]),
                                  base + static_cast<int>(part.corners[t + 2])});
    }
    read += part.triangles();
  }
  const size_t wanted = target > outline_triangles ? target - outline_triangles : 0;
  if (read > wanted) {
    const QuadricMesh* start = &joined;
    if (read > decimation_start_most && wanted < decimation_start_most) {
      if (!all.decimation_start) {
        all.decimation_start = std::make_shared<QuadricMesh>(decimate_by_quadric(joined, decimation_start_most, false));
      }
      start = all.decimation_start.get();
    }
    QuadricMesh decimated = decimate_by_quadric(*start, std::max<size_t>(wanted, 1), true);
    if (decimated.triangles.size() > wanted + wanted / 10 + part_minimum) return false;
    joined = std::move(decimated);
  }
  std::unordered_map<int, uint32_t> local;
  for (const auto& t : joined.triangles) {
    for (int k = 0; k < 3; ++k) {
      const auto [at, added] = local.insert({t[k], static_cast<uint32_t>(c.points.size())});
      if (added) {
        const Point& p = joined.points[static_cast<size_t>(t[k])];
        c.points.push_back({p[0], p[1], p[2]});
      }
      triangles.push_back(at->second);
    }
  }
  for (size_t p = 0; p < all.parts.size(); ++p) {
    const Part& part = all.parts[p];
    if (part.outline == 0) continue;
    c.outline_parts += flat_kept[p].size() == part.outline_corners.size() && at_outline(all, part, target) ? 1 : 0;
    std::unordered_map<uint32_t, uint32_t> outline_local;
    for (uint32_t corner : flat_kept[p]) {
      const auto [at, added] = outline_local.insert({corner, static_cast<uint32_t>(c.points.size())});
      if (added) c.points.push_back(part.points[corner]);
      triangles.push_back(at->second);
    }
  }
  c.together = true;
  return true;
}

}  // namespace

namespace {
double twice_area(const Point& a, const Point& b, const Point& d) { return length(cross(minus(b, a), minus(d, a))); }

// Calls visit(a, b, d) for each triangle of the polygons, fanned from their first corners.
template <typename Visit>
void for_each_fan_triangle(const std::vector<Point>& points, const std::vector<Polygon>& polygons, const Visit& visit) {
  for (const Polygon& polygon : polygons) {
    for (size_t k = 1; k + 1 < polygon.size(); ++k) visit(points[polygon[0]], points[polygon[k]], points[polygon[k + 1]]);
  }
}

// The area centroid and RMS radius about it of triangles given three corners at a time.
struct Spread {
  Point centre{0, 0, 0};
  double radius = 0;
};

template <typename ForEachTriangle>
Spread spread_of(const ForEachTriangle& for_each_triangle) {
  Spread spread;
  double area = 0;
  for_each_triangle([&](const Point& a, const Point& b, const Point& d) {
    const double weight = twice_area(a, b, d);
    spread.centre = plus(spread.centre, times(plus(a, plus(b, d)), weight / 3));
    area += weight;
  });
  if (area <= 0) return spread;
  spread.centre = times(spread.centre, 1 / area);
  double moment = 0;
  for_each_triangle([&](const Point& a0, const Point& b0, const Point& d0) {
    const Point a = minus(a0, spread.centre), b = minus(b0, spread.centre), d = minus(d0, spread.centre);
    // The mean of |p|² over a triangle.
    const double mean = (dot(a, a) + dot(b, b) + dot(d, d) + dot(a, b) + dot(b, d) + dot(d, a)) / 6;
    moment += twice_area(a0, b0, d0) * mean;
  });
  spread.radius = std::sqrt(moment / area);
  return spread;
}

// The two placements a likeness tries are measured apart only where they lie farther
// apart than this part of the RMS radius.
constexpr double likeness_placements_apart = 1e-3;

// About how many places of each surface are measured, beyond a triangle's middle.
constexpr double likeness_pieces = 1000;

// The middles of triangle abd cut into k by k like triangles, each with its weight, k
// growing with the triangle's share of the area so that about likeness_pieces are
// measured in all: a large triangle can lie near the other surface at its middle and
// far off at its corners.
template <typename Visit>
void for_each_piece(const Point& a, const Point& b, const Point& d, double weight, double share, const Visit& visit) {
  const int cuts = std::clamp(static_cast<int>(std::ceil(std::sqrt(1 + share * likeness_pieces))), 1, 8);
  const Point ab = times(minus(b, a), 1.0 / cuts), ad = times(minus(d, a), 1.0 / cuts);
  const double piece = weight / (cuts * cuts);
  for (int i = 0; i < cuts; ++i) {
    for (int j = 0; i + j < cuts; ++j) {
      visit(plus(a, plus(times(ab, i + 1.0 / 3), times(ad, j + 1.0 / 3))), piece);
      if (i + j + 1 < cuts) visit(plus(a, plus(times(ab, i + 2.0 / 3), times(ad, j + 2.0 / 3))), piece);
    }
  }
}

// The area-weighed mean distance of the triangles' pieces to the other surface.
template <typename ForEachTriangle>
double mean_distance(const ForEachTriangle& for_each_triangle, NearestTriangle& other) {
  double area = 0;
  for_each_triangle([&](const Point& a, const Point& b, const Point& d) { area += twice_area(a, b, d); });
  double sum = 0, weights = 0;
  for_each_triangle([&](const Point& a, const Point& b, const Point& d) {
    const double weight = twice_area(a, b, d);
    for_each_piece(a, b, d, weight, weight / std::max(area, 1e-300), [&](const Point& middle, double piece) {
      sum += piece * other.distance(middle);
      weights += piece;
    });
  });
  return sum / std::max(weights, 1e-300);
}
}  // namespace

Likeness likeness_of(const std::vector<Point>& source, const std::vector<Point>& points,
                     const std::vector<Polygon>& polygons, double extent) {
  auto source_triangles = [&](const auto& visit) {
    for (size_t t = 0; t + 2 < source.size(); t += 3) visit(source[t], source[t + 1], source[t + 2]);
  };
  auto candidate_triangles = [&](const auto& visit) { for_each_fan_triangle(points, polygons, visit); };
  Likeness result;
  NearestTriangle to_candidate, to_source;
  candidate_triangles([&](const Point& a, const Point& b, const Point& d) { to_candidate.add(a, b, d); });
  // The farthest corner among each triangle's first: nearly every corner of a mesh is
  // some triangle's first, at a third of the cost of all three.
  for (size_t t = 0; t < source.size(); t += 3) result.farthest = std::max(result.farthest, to_candidate.distance(source[t]));
  // The candidate scaled to the source's RMS radius over the surface, the way it is
  // seen once shown at its own size (a result that loses area grows by what it lost),
  // placed both about the source's area centroid and with its own centroid moved onto
  // that: the nearer of the two, where they differ.
  const Spread from = spread_of(candidate_triangles), to = spread_of(source_triangles);
  const double scale = from.radius > 0 ? to.radius / from.radius : 1;
  source_triangles([&](const Point& a, const Point& b, const Point& d) { to_source.add(a, b, d); });
  const bool apart = length(minus(from.centre, to.centre)) * scale > likeness_placements_apart * to.radius;
  const Point abouts[2] = {to.centre, from.centre};
  double nearest = HUGE_VAL;
  for (size_t k = 0; k < (apart ? 2 : 1); ++k) {
    const Point& about = abouts[k];
    auto placed = [&](const Point& p) { return plus(to.centre, times(minus(p, about), scale)); };
    auto placed_triangles = [&](const auto& visit) {
      candidate_triangles([&](const Point& a, const Point& b, const Point& d) { visit(placed(a), placed(b), placed(d)); });
    };
    NearestTriangle to_placed;
    placed_triangles([&](const Point& a, const Point& b, const Point& d) { to_placed.add(a, b, d); });
    nearest = std::min(nearest, mean_distance(source_triangles, to_placed) + mean_distance(placed_triangles, to_source));
  }
  extent = std::max(extent, 1e-300);
  result.mean = nearest / 2 / extent;
  result.farthest /= extent;
  return result;
}

namespace {

// The source's triangles a likeness looks at: all of them up to this many, else every
// k-th, so that comparing candidates stays a fraction of a second for a mesh of
// millions (each is held against every triangle of the other side).
constexpr size_t likeness_samples = 4000;

Likeness likeness(const Parts& all, const Candidate& c) {
  size_t triangles = 0;
  for (const Part& part : all.parts) triangles += part.triangles();
  const size_t step = std::max<size_t>(1, triangles / likeness_samples);
  std::vector<Point> source;
  for (const Part& part : all.parts) {
    for (size_t t = 0; t < part.corners.size(); t += 3 * step) {
      for (size_t k = 0; k < 3; ++k) source.push_back(part.points[part.corners[t + k]]);
    }
  }
  return likeness_of(source, c.points, c.polygons, all.extent);
}

void count_cost(Candidate& c, const Parts& all, bool two_sided) {
  c.face_cost = c.polygons.size();
  c.vertex_cost = c.points.size();
  if (two_sided) {
    const std::vector<bool> backs =
        backs_shown_in_source(c.points, c.polygons, on_open_surface(c.points, c.polygons), all.source_backs,
                              all.source_backs_within, true);
    c.face_cost += static_cast<size_t>(std::count(backs.begin(), backs.end(), true));
    c.vertex_cost += points_of(c.points.size(), c.polygons, backs);
  }
}

// Triangles merged into polygons, and what they cost the store. With two_sided, each
// face of an open surface whose back is seen costs its back face and corner copies too. Triangles that
// are all kept stay as they are where they fit, else merge only where they lie in one
// plane: the 3 % a polygon may bend, or even a polygon bent by the rounding and drawn
// from its first corner, would move the surface where nothing needs reducing.
void cost(Candidate& c, const std::vector<uint32_t>& triangles, bool all_kept, const Parts& all, double slack,
          bool two_sided) {
  if (all_kept) {
    c.polygons.clear();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) c.polygons.push_back({triangles[t], triangles[t + 1], triangles[t + 2]});
    count_cost(c, all, two_sided);
    if (c.fits()) return;
  }
  c.polygons = all_kept ? merge_triangles(c.points, triangles, 0, coplanar_tolerance)
                        : merge_triangles(c.points, triangles, slack);
  // Each as the viewer will have it, from the corner it is drawn from: a bent
  // polygon's surface is the fan from there.
  for (Polygon& polygon : c.polygons) start_at_widest_corner(c.points, polygon);
  count_cost(c, all, two_sided);
}

// Without coarse the parts are simplified together; where that stops short, and
// always with coarse, each part is simplified to its share of the target by area.
// With coarse, a part the careful simplifier leaves well over its share goes to the
// coarse one, and the result is repaired.
Candidate evaluate(const Parts& all, size_t target, double bound, bool coarse, double slack, bool two_sided) {
  Candidate c;
  std::vector<uint32_t> triangles;
  if (!coarse && all.together && simplify_together(all, target, bound, c, triangles)) {
    c.triangles = triangles.size() / 3;
    cost(c, triangles, c.triangles >= all.triangles, all, slack, two_sided);
    return c;
  }
  c = Candidate{};
  triangles.clear();
  for (const Part& part : all.parts) {
    double error = 0;
    const size_t share = share_of(all, part, target);
    const bool at_outline = ::at_outline(all, part, target);
    std::vector<uint32_t> kept =
        at_outline ? part.outline_corners : simplify_part(part, share, bound, false, all.extent, error);
    c.outline_parts += at_outline ? 1 : 0;
    if (coarse && kept.size() / 3 > share + share / 2 + part_minimum) {
      kept = simplify_part(part, share, 1.0, true, all.extent, error);
      ++c.coarse_parts;
    } else {
      c.error = std::max(c.error, error);
    }
    std::unordered_map<uint32_t, uint32_t> local;
    for (uint32_t corner : kept) {
      const auto [at, added] = local.insert({corner, static_cast<uint32_t>(c.points.size())});
      if (added) c.points.push_back(part.points[corner]);
      triangles.push_back(at->second);
    }
  }
  c.triangles = triangles.size() / 3;
  if (c.coarse_parts > 0) {
    std::vector<Polygon> loose;
    for (size_t t = 0; t < triangles.size(); t += 3) loose.push_back({triangles[t], triangles[t + 1], triangles[t + 2]});
    c.repaired = drop_non_manifold(c.points, loose);
    triangles.clear();
    for (const auto& p : loose) triangles.insert(triangles.end(), p.begin(), p.end());
  }
  cost(c, triangles, c.triangles >= all.triangles, all, slack, two_sided);
  return c;
}

// The largest target that fits at this bound: down by the overshoot until one fits,
// then up by halves. False when the simplifier stops short of fitting.
// Of the results that fit, those with the most faces measured against the source.
constexpr size_t candidates_measured = 3;

bool search(const Parts& all, double bound, bool coarse, double slack, bool two_sided, Candidate& best) {
  size_t target = std::min(all.triangles, size_t{2} * max_vertices);
  size_t high = std::min(all.triangles, size_t{8} * max_vertices) + 1;
  Candidate c = evaluate(all, target, bound, coarse, slack, two_sided);
  size_t stalls = 0, last = SIZE_MAX;
  while (!c.fits()) {
    high = target;
    stalls = double(c.triangles) >= 0.98 * double(last) ? stalls + 1 : 0;
    if (stalls >= 3 || target <= part_minimum) return false;
    last = c.triangles;
    const double ratio = std::min(double(max_faces) / double(std::max<size_t>(c.face_cost, 1)),
                                  double(max_vertices) / double(std::max<size_t>(c.vertex_cost, 1)));
    target = std::min(static_cast<size_t>(double(std::min(target, c.triangles)) * ratio * 0.97), target - 1);
    c = evaluate(all, target, bound, coarse, slack, two_sided);
  }
  size_t low = target;
  // The faces a target gives do not grow strictly with it, nor does the likeness: of
  // those that fit, the few with the most faces of their own are measured and the one
  // closest to the source is kept (more faces bought by a merge that bends, or by a
  // tear whose backs take the room, can cost more than they give), and a few targets
  // past the last fit are tried.
  std::vector<Candidate> fitting;
  fitting.push_back(std::move(c));
  auto consider = [&](size_t t) {
    Candidate m = evaluate(all, t, bound, coarse, slack, two_sided);
    const bool fits = m.fits();
    if (fits) fitting.push_back(std::move(m));
    return fits;
  };
  while (high > low + std::max<size_t>(2, low / 100)) {
    const size_t middle = low + (high - low) / 2;
    if (consider(middle)) {
      low = middle;
    } else {
      high = middle;
    }
  }
  for (double step : {1.03, 1.06, 1.1, 1.15, 1.2}) consider(static_cast<size_t>(double(low) * step));
  std::stable_sort(fitting.begin(), fitting.end(), [](const Candidate& a, const Candidate& b) {
    return std::pair(a.polygons.size(), a.face_cost) > std::pair(b.polygons.size(), b.face_cost);
  });
  double best_mean = HUGE_VAL;
  for (size_t k = 0; k < std::min(fitting.size(), candidates_measured); ++k) {
    const double mean = likeness(all, fitting[k]).mean;
    if (mean < best_mean) {
      best_mean = mean;
      best = std::move(fitting[k]);
    }
  }
  return true;
}

// A face's back needs a back face where it lies this near, as a part of the model's
// extent, a triangle of the source whose back shows.
constexpr double source_backs_near = 0.02;
// The source's triangles whose backs show are kept up to this many, every k-th beyond.
constexpr size_t source_backs_most = 3000;

// The triangles of the parts whose backs show from some side (an estimate).
void find_source_backs(Parts& all) {
  std::vector<Point> points;
  std::vector<Polygon> triangles;
  for (const Part& part : all.parts) {
    const auto base = static_cast<uint32_t>(points.size());
    points.insert(points.end(), part.points.begin(), part.points.end());
    for (size_t t = 0; t < part.corners.size(); t += 3) {
      triangles.push_back({base + part.corners[t], base + part.corners[t + 1], base + part.corners[t + 2]});
    }
  }
  // Wound as the result will be, so that a back is the same side in both.
  wind_outward(points, triangles);
  const std::vector<bool> shows = backs_seen(points, triangles, on_open_surface(points, triangles), true);
  const auto count = static_cast<size_t>(std::count(shows.begin(), shows.end(), true));
  const size_t step = std::max<size_t>(1, (count + source_backs_most - 1) / source_backs_most);
  size_t seen = 0;
  all.source_backs.clear();
  for (size_t t = 0; t < triangles.size(); ++t) {
    if (!shows[t] || seen++ % step != 0) continue;
    for (uint32_t c : triangles[t]) all.source_backs.push_back(points[c]);
  }
  all.source_backs_within = source_backs_near * all.extent;
}

struct Fit {
  bool found = false;
  Candidate best;
  Parts kept;
  size_t left_out = 0;  // triangles read of the parts left out
  size_t units = 0;     // of those units_by_area gives, the first kept
  double bound = 0;
};

// The best fit at the lowest error bound that reaches it, else with the coarse simplifier.
bool search_bounds(const Parts& kept, double slack, bool two_sided, Candidate& best, double& bound) {
  for (double b : error_bounds) {
    bound = b;
    if (search(kept, b, false, slack, two_sided, best)) return true;
  }
  return search(kept, bound, true, slack, two_sided, best);
}

// The best fit of the largest units by area, as many as keep, and fewer while nothing fits.
Fit fit_parts(const Parts& all, const std::vector<Unit>& units, size_t keep, double slack, bool two_sided) {
  Fit fit;
  while (!fit.found && keep > 0) {
    std::vector<bool> chosen(all.parts.size(), false);
    for (size_t k = 0; k < keep; ++k) {
      for (size_t p : units[k].parts) chosen[p] = true;
    }
    fit.units = keep;
    fit.kept = Parts{};
    fit.kept.extent = all.extent;
    fit.kept.source_backs = all.source_backs;
    fit.kept.source_backs_within = all.source_backs_within;
    fit.left_out = 0;
    for (size_t p = 0; p < all.parts.size(); ++p) {
      if (!chosen[p]) {
        fit.left_out += all.parts[p].read;
        continue;
      }
      fit.kept.parts.push_back(all.parts[p]);
      fit.kept.area += all.parts[p].area;
      fit.kept.triangles += all.parts[p].triangles();
    }
    // Decimated as one mesh and simplified part by part: the closer to the source
    // is kept. Quadrics weigh faces by area, so a thin slab's narrow sides give its
    // corners little hold, and a large panel can fold away; by parts it stays.
    // Lines of lettering are kept or dropped whole by the search over units, which
    // counts on each part's share: a mesh with any is simplified by parts alone.
    Candidate by_parts;
    double parts_bound = 0;
    fit.kept.together = false;
    const bool parts_found = search_bounds(fit.kept, slack, two_sided, by_parts, parts_bound);
    fit.kept.together = std::none_of(fit.kept.parts.begin(), fit.kept.parts.end(),
                                     [](const Part& part) { return part.lettering; });
    fit.found = fit.kept.together && search_bounds(fit.kept, slack, two_sided, fit.best, fit.bound);
    if (fit.found && fit.best.together) {
      const Likeness decimated = likeness(fit.kept, fit.best);
      fit.best.error = decimated.farthest;
      const Likeness parts_likeness = parts_found ? likeness(fit.kept, by_parts) : Likeness{};
      if (parts_found && parts_likeness.mean < decimated.mean) fit.found = false;
    }
    if (!fit.found && parts_found) {
      fit.found = true;
      fit.best = std::move(by_parts);
      fit.bound = parts_bound;
    }
    if (!fit.found) keep = keep * 4 / 5;
  }
  return fit;
}

}  // namespace

bool fit_triangles(const Mesh& mesh, double slack, Fitted& fitted, std::string& reason) {
  Triangles triangles;
  triangles.points = mesh.points;
  for (const auto& polygon : mesh.polygons) triangles.corners.insert(triangles.corners.end(), polygon.begin(), polygon.end());
  const size_t read = triangles.corners.size() / 3;
  const double diagonal = box_of(triangles.points, triangles.corners).diagonal();
  const double tolerance = weld_fraction * diagonal;
  if (tolerance > 0) {
    const size_t welded = weld_close(triangles, tolerance);
    if (welded > 0) fitted.steps.push_back("welded " + count_of(welded, "corner", "corners") + " closer than " + percent(weld_fraction) + " of its size to another");
  }

  Parts all;
  all.parts = split_parts(triangles);
  const size_t part_count = all.parts.size();
  double total_area = 0;
  for (const Part& part : all.parts) total_area += part.area;
  // The smallest parts first, while what goes is a small part of the surface.
  std::vector<size_t> order(all.parts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return all.parts[a].box.diagonal() < all.parts[b].box.diagonal(); });
  std::vector<bool> drop(all.parts.size(), false);
  double dropped_area = 0;
  size_t tiny = 0, tiny_triangles = 0;
  for (size_t p : order) {
    const Part& part = all.parts[p];
    if (part.box.diagonal() >= tiny_fraction * diagonal) break;
    if (dropped_area + part.area > tiny_area_fraction * total_area) break;
    dropped_area += part.area;
    drop[p] = true;
    ++tiny;
    tiny_triangles += part.triangles();
  }
  std::vector<Part> visible;
  for (size_t p = 0; p < all.parts.size(); ++p) {
    if (!drop[p]) visible.push_back(std::move(all.parts[p]));
  }
  if (tiny > 0) {
    fitted.steps.push_back("dropped " + count_of(tiny, "part", "parts") + " too small to see (" +
                           count_of(tiny_triangles, "triangle", "triangles") + ")");
  }
  all.parts = std::move(visible);
  for (const Part& part : all.parts) {
    all.area += part.area;
    all.triangles += part.triangles();
  }
  all.extent = box_of(triangles.points, triangles.corners).extent();

  // A large mesh is brought near the working size once, with little loss, so that
  // the search below runs on few triangles.
  if (all.triangles > working_triangles) {
    size_t reduced = 0;
    for (Part& part : all.parts) {
      double error = 0;
      std::vector<uint32_t> corners =
          simplify_part(part, share_of(all, part, working_triangles), working_error, false, all.extent, error);
      const size_t read = part.read;
      part = make_part(part.points, corners);
      part.read = read;
      reduced += part.triangles();
    }
    all.triangles = reduced;
  }
  // Outlines are held to two units, half a pixel across the middle of the screen.
  for (Part& part : all.parts) find_outline(part, 2 * slack);

  // Every part kept needs a few faces, a flat one its outline: the largest units by
  // area keep theirs, as many as the store could hold at their fewest, and fewer
  // while nothing fits.
  const std::vector<Unit> units = units_by_area(all.parts, all.extent);
  for (const Unit& unit : units) {
    for (size_t p : unit.parts) all.parts[p].lettering = unit.parts.size() > 1;
  }
  size_t keep = 0, floor_faces = 0, floor_points = 0;
  for (const Unit& unit : units) {
    for (size_t p : unit.parts) {
      const auto [faces, points] = floor_cost(all.parts[p]);
      floor_faces += faces;
      floor_points += points;
    }
    if (floor_faces > size_t{max_faces} - 6 || floor_points > size_t{max_vertices} - 12) break;
    ++keep;
  }
  find_source_backs(all);
  Fit fit = fit_parts(all, units, keep, slack, true);
  // Back faces come only where the budget allows: when they would hold the faces
  // under full_faces, the vertices go to faces, and open surfaces keep the side
  // that faces the viewer, with back faces where room is left. A result already
  // within a unit of the source has nothing to gain.
  // Nor do they come before lines of lettering: words are kept whole before any
  // back faces are given.
  const bool starved = fit.found && fit.best.face_cost < full_faces &&
                       fit.best.face_cost > fit.best.polygons.size() && fit.best.error * all.extent > slack;
  const bool drops_lettering =
      fit.found && std::any_of(units.begin() + static_cast<long>(fit.units), units.end(),
                               [](const Unit& unit) { return unit.parts.size() > 1; });
  if (!fit.found || starved || drops_lettering) {
    Fit one_sided = fit_parts(all, units, keep, slack, false);
    // With lettering left out either way, the rest comes closer to its source.
    const bool closer = drops_lettering && one_sided.units == fit.units && one_sided.best.error < fit.best.error;
    if (one_sided.found && (!fit.found || one_sided.units > fit.units || closer ||
                            (starved && one_sided.best.polygons.size() > fit.best.face_cost))) {
      fit = std::move(one_sided);
      fitted.steps.push_back("spent its vertices on faces before back faces");
    }
  }
  if (!fit.found) {
    reason = "it cannot be simplified to fit " + std::to_string(max_faces) + " faces";
    return false;
  }
  Candidate& best = fit.best;
  const Parts& kept = fit.kept;
  const size_t left_out = fit.left_out;
  const double bound = fit.bound;
  if (kept.parts.size() < all.parts.size()) {
    size_t lines = 0, lettering = 0;
    for (size_t u = fit.units; u < units.size(); ++u) {
      if (units[u].parts.size() > 1) {
        ++lines;
        lettering += units[u].parts.size();
      }
    }
    const size_t alone = all.parts.size() - kept.parts.size() - lettering;
    std::string what;
    if (lines > 0) {
      what = count_of(lines, "line", "lines") + " of flat lettering (" + count_of(lettering, "part", "parts") + ")";
    }
    if (alone > 0) what += (what.empty() ? "" : " and ") + count_of(alone, "small part", "small parts");
    fitted.steps.push_back("dropped " + what + " for want of room (" + count_of(left_out, "triangle", "triangles") +
                           ")");
  }
  if (best.triangles < read) {
    std::string step = "simplified " + std::to_string(read) + " triangles to " + std::to_string(best.triangles) +
                       " (" + percent(double(best.triangles) / double(read)) + ")";
    if (part_count > 1) step += " over " + count_of(kept.parts.size(), "part", "parts");
    step += ", within " + percent(best.error) + " of its size";
    if (best.coarse_parts > 0) step += " where the careful simplifier did it";
    fitted.steps.push_back(step);
  }
  if (best.coarse_parts > 0) {
    fitted.steps.push_back("cannot be reduced well: the careful simplifier stops short within " +
                           percent(error_bounds[std::size(error_bounds) - 1]) + " of its size on " +
                           count_of(best.coarse_parts, "part", "parts") + ", so the coarse one took over there");
    if (best.repaired > 0) {
      fitted.steps.push_back("repaired: dropped " + count_of(best.repaired, "face", "faces") +
                             " on edges shared by more than two");
    }
  } else if ((bound > error_bounds[0] || best.together) && best.error > error_bounds[1]) {
    fitted.steps.push_back("cannot be reduced well: it takes errors up to " + percent(best.error) + " of its size");
  }
  if (best.polygons.size() < best.triangles - best.repaired) {
    fitted.steps.push_back("merged " + std::to_string(best.triangles - best.repaired) + " triangles into " +
                           std::to_string(best.polygons.size()) + " polygons");
  } else {
    fitted.steps.push_back("kept its " + count_of(best.triangles - best.repaired, "triangle", "triangles"));
  }
  fitted.points = std::move(best.points);
  fitted.polygons = std::move(best.polygons);
  fitted.all_outlines = best.outline_parts == kept.parts.size();
  fitted.source_backs = std::move(all.source_backs);
  fitted.source_backs_within = all.source_backs_within;
  fitted.reduced = best.triangles < read;
  return true;
}
