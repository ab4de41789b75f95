#include "winding.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <utility>

#include "mesh/vector3.h"

namespace {

using Vector = Point;

Vector position(const Object& object, int32_t vertex) {
  const auto& v = object.vertices[static_cast<size_t>(vertex)];
  return {double(v[0]), double(v[1]), double(v[2])};
}

// The first three corners' normal (what the viewer's facing test turns on).
Vector first_three_normal(const Object& object, const std::vector<int32_t>& face) {
  const Vector p0 = position(object, face[0]);
  return cross(minus(position(object, face[1]), p0), minus(position(object, face[2]), p0));
}

// The polygon's own normal over all its corners (Newell's sum), so a face whose first
// corner sits in a dent of the outline still has the direction of the whole.
Vector polygon_normal(const Object& object, const std::vector<int32_t>& face) {
  return newell_normal(face.size(), [&](size_t k) { return position(object, face[k]); });
}

// Vertices at one position count as one corner of the surface: a corner copied to
// give a crease or a back face its own normal still joins the faces around it.
std::vector<int32_t> first_vertex_at_each_position(const Object& object) {
  std::map<std::array<int32_t, 3>, int32_t> first_at;
  std::vector<int32_t> same(object.vertices.size());
  for (size_t v = 0; v < object.vertices.size(); ++v) {
    same[v] = first_at.insert({object.vertices[v], static_cast<int32_t>(v)}).first->second;
  }
  return same;
}

// Six times the signed volume of the cone from the origin over the polygon.
double cone_volume(const Object& object, const std::vector<int32_t>& face) {
  double volume = 0;
  const Vector p0 = position(object, face[0]);
  for (size_t k = 1; k + 1 < face.size(); ++k) {
    volume += dot(p0, cross(position(object, face[k]), position(object, face[k + 1])));
  }
  return volume;
}

// The corner positions of a face from its smallest, forward or backward.
std::vector<int32_t> cycle(const std::vector<int32_t>& face, const std::vector<int32_t>& same, bool backward) {
  std::vector<int32_t> corners;
  for (int32_t c : face) corners.push_back(same[static_cast<size_t>(c)]);
  if (backward) std::reverse(corners.begin(), corners.end());
  std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
  return corners;
}

// True for each face that another face repeats in reverse order.
std::vector<bool> has_back_face(const Object& object, const std::vector<int32_t>& same) {
  std::map<std::vector<int32_t>, std::vector<size_t>> by_cycle;
  for (size_t f = 0; f < object.faces.size(); ++f) {
    if (object.faces[f].size() >= 3) by_cycle[cycle(object.faces[f], same, false)].push_back(f);
  }
  std::vector<bool> paired(object.faces.size(), false);
  for (size_t f = 0; f < object.faces.size(); ++f) {
    if (object.faces[f].size() < 3) continue;
    const auto found = by_cycle.find(cycle(object.faces[f], same, true));
    if (found != by_cycle.end() && !(found->second.size() == 1 && found->second[0] == f)) paired[f] = true;
  }
  return paired;
}

// Six times the volume against the area times the reach: a sphere gives 2, a box of
// 372 units one unit thick about 0.01.
constexpr double enclosed_nothing = 0.002;

struct EdgeUse {
  int32_t face;
  bool forward;  // walked from the lower vertex number to the higher
};

}  // namespace

bool first_three_collinear(const Object& object, const std::vector<int32_t>& face) {
  if (face.size() < 3) return true;
  const auto& a = object.vertices[static_cast<size_t>(face[0])];
  const auto& b = object.vertices[static_cast<size_t>(face[1])];
  const auto& c = object.vertices[static_cast<size_t>(face[2])];
  const int64_t u[3] = {int64_t{b[0]} - a[0], int64_t{b[1]} - a[1], int64_t{b[2]} - a[2]};
  const int64_t w[3] = {int64_t{c[0]} - a[0], int64_t{c[1]} - a[1], int64_t{c[2]} - a[2]};
  return u[1] * w[2] - u[2] * w[1] == 0 && u[2] * w[0] - u[0] * w[2] == 0 && u[0] * w[1] - u[1] * w[0] == 0;
}

WindingReport check_winding(const Object& object) {
  WindingReport report;
  const auto face_total = static_cast<int32_t>(object.faces.size());
  const std::vector<int32_t> same = first_vertex_at_each_position(object);
  auto corner = [&](const std::vector<int32_t>& face, size_t k) {
    return same[static_cast<size_t>(face[k % face.size()])];
  };
  const std::vector<bool> paired = has_back_face(object, same);
  std::map<std::pair<int32_t, int32_t>, std::vector<EdgeUse>> edges;
  for (int32_t f = 0; f < face_total; ++f) {
    const auto& face = object.faces[static_cast<size_t>(f)];
    if (paired[static_cast<size_t>(f)]) ++report.two_sided_faces;
    if (face.size() < 3) continue;
    for (size_t k = 0; k < face.size(); ++k) {
      const int32_t a = corner(face, k);
      const int32_t b = corner(face, k + 1);
      if (a == b) continue;
      edges[{a < b ? a : b, a < b ? b : a}].push_back({f, a < b});
    }
  }
  std::vector<std::vector<std::pair<int32_t, bool>>> neighbours(static_cast<size_t>(face_total));
  // Faces paired with back faces still take their part in how many faces share an
  // edge, so that the surfaces around them are the ones the converter wound.
  auto is_paired = [&](const EdgeUse& use) { return paired[static_cast<size_t>(use.face)]; };
  for (const auto& [edge, uses] : edges) {
    if (std::all_of(uses.begin(), uses.end(), is_paired)) continue;
    if (uses.size() == 1) ++report.open_edges;
    if (uses.size() > 2) ++report.shared_edges;
    if (uses.size() != 2 || is_paired(uses[0]) || is_paired(uses[1])) continue;
    // Two faces agree in orientation when they walk their common edge in opposite directions.
    const bool agree = uses[0].forward != uses[1].forward;
    neighbours[static_cast<size_t>(uses[0].face)].push_back({uses[1].face, agree});
    neighbours[static_cast<size_t>(uses[1].face)].push_back({uses[0].face, agree});
  }
  auto edge_is_closed = [&](int32_t a, int32_t b) {
    const auto found = edges.find({a < b ? a : b, a < b ? b : a});
    return found != edges.end() && found->second.size() == 2;
  };

  std::vector<int32_t> sign(static_cast<size_t>(face_total), 0);
  for (int32_t seed = 0; seed < face_total; ++seed) {
    if (sign[static_cast<size_t>(seed)] != 0 || object.faces[static_cast<size_t>(seed)].size() < 3 ||
        paired[static_cast<size_t>(seed)]) {
      continue;
    }
    std::vector<int32_t> component{seed};
    sign[static_cast<size_t>(seed)] = 1;
    bool closed = true;
    for (size_t next = 0; next < component.size(); ++next) {
      const int32_t f = component[next];
      const auto& face = object.faces[static_cast<size_t>(f)];
      for (size_t k = 0; k < face.size(); ++k) {
        if (corner(face, k) != corner(face, k + 1) && !edge_is_closed(corner(face, k), corner(face, k + 1))) {
          closed = false;
        }
      }
      for (const auto& [other, agree] : neighbours[static_cast<size_t>(f)]) {
        if (sign[static_cast<size_t>(other)] != 0) continue;
        sign[static_cast<size_t>(other)] = agree ? sign[static_cast<size_t>(f)] : -sign[static_cast<size_t>(f)];
        component.push_back(other);
      }
    }
    // Which way each face shows in the viewer, in the component's common orientation:
    // its polygon's place in the walk, turned over when the first three corners turn
    // against the polygon's outline.
    std::vector<std::pair<int32_t, int32_t>> shows;  // face, +1 or -1
    for (int32_t f : component) {
      const auto& face = object.faces[static_cast<size_t>(f)];
      const double agreement = dot(first_three_normal(object, face), polygon_normal(object, face));
      if (agreement == 0) continue;  // collinear start or a flat outline: reported elsewhere
      shows.push_back({f, agreement > 0 ? sign[static_cast<size_t>(f)] : -sign[static_cast<size_t>(f)]});
    }
    if (closed) {
      double volume = 0, area = 0, reach = 0;
      for (int32_t f : component) {
        const auto& face = object.faces[static_cast<size_t>(f)];
        volume += sign[static_cast<size_t>(f)] * cone_volume(object, face);
        area += length(polygon_normal(object, face));
        for (int32_t c : face) reach = std::max(reach, length(position(object, c)));
      }
      // Coincident faces, or a surface folded flat, hold next to nothing once rounded.
      if (std::fabs(volume) <= enclosed_nothing * area * reach) {
        report.unchecked_faces += static_cast<int32_t>(component.size());
        continue;
      }
      for (const auto& [f, side] : shows) {
        if ((side > 0) != (volume > 0)) report.inward_faces.push_back(f);
      }
    } else {
      // No inside to go by: the side most faces show is taken as the outside.
      int32_t balance = 0;
      for (const auto& shown : shows) balance += shown.second;
      report.open_faces += static_cast<int32_t>(component.size());
      if (balance == 0) continue;
      for (const auto& [f, side] : shows) {
        if ((side > 0) != (balance > 0)) report.against_neighbours.push_back(f);
      }
    }
  }
  std::sort(report.inward_faces.begin(), report.inward_faces.end());
  std::sort(report.against_neighbours.begin(), report.against_neighbours.end());
  return report;
}
