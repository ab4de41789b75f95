// The convert path after reading: turning to the viewer, fitting to the store,
// placing, rounding to whole units, winding outward, back faces and creases.
#include "convert_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "orient.h"
#include "polygons.h"
#include "quadric_decimation.h"
#include "scene/scene.h"
#include "simplify.h"
#include "surface.h"

namespace {

bool has_three_corners(const Polygon& polygon) {
  if (polygon.size() == 3) return polygon[0] != polygon[1] && polygon[1] != polygon[2] && polygon[0] != polygon[2];
  return std::set<uint32_t>(polygon.begin(), polygon.end()).size() >= 3;
}

// Corners repeated around a polygon go, and polygons left with fewer than 3 corners
// go with them; points no polygon uses go. With merge_positions, corners at one
// position also become one vertex.
void weld(Mesh& mesh, bool merge_positions) {
  std::unordered_map<Point, uint32_t, PointHash> number_of;
  std::vector<uint32_t> renumber(mesh.points.size());
  std::vector<Point> points;
  std::vector<bool> used(mesh.points.size(), false);
  for (const auto& polygon : mesh.polygons) {
    for (uint32_t corner : polygon) used[corner] = true;
  }
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    if (!used[i]) continue;
    if (merge_positions) {
      const auto [at, added] = number_of.insert({mesh.points[i], static_cast<uint32_t>(points.size())});
      if (added) points.push_back(mesh.points[i]);
      renumber[i] = at->second;
    } else {
      renumber[i] = static_cast<uint32_t>(points.size());
      points.push_back(mesh.points[i]);
    }
  }
  std::vector<Polygon> polygons;
  for (const auto& polygon : mesh.polygons) {
    Polygon kept;
    for (uint32_t corner : polygon) {
      const uint32_t n = renumber[corner];
      if (kept.empty() || kept.back() != n) kept.push_back(n);
    }
    while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
    if (kept.size() >= 3 && has_three_corners(kept)) polygons.push_back(kept);
  }
  mesh.points = points;
  mesh.polygons = polygons;
}

bool fits_as_it_is(const Mesh& mesh, double slack) {
  if (mesh.points.size() > max_vertices || mesh.polygons.size() > max_faces) return false;
  for (const auto& polygon : mesh.polygons) {
    if (polygon.size() > max_corners || !is_flat_and_convex(mesh.points, polygon, slack)) return false;
  }
  return true;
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

// Up from the options, else from the file; the front from the file when it gives one.
SourceAxes axes_for(const SourceAxes& given, const ConvertOptions& options) {
  SourceAxes axes = given;
  int axis = 0, sign = 1;
  if (!options.up.empty() && parse_axis(options.up, axis, sign)) {
    axes.up = axis;
    axes.up_sign = sign;
    default_front(axes);
    axes.is_viewer_frame = false;
  }
  return axes;
}

// How the source was turned, in words.
std::string turn_step(const SourceAxes& axes, const ConvertOptions& options, double yaw) {
  std::string step = axes.is_viewer_frame ? std::string("kept its up (+z)")
                                          : "turned " + axis_name(axes.up, axes.up_sign) + " up";
  char degrees[40];
  std::snprintf(degrees, sizeof degrees, "%g", yaw);
  if (options.yaw_given) {
    step += std::string(", turned ") + degrees + " degrees about it";
  } else if (axes.front_known) {
    step += ", its front (" + axis_name(axes.front, axes.front_sign) + ") to the viewer";
  } else if (!axes.is_viewer_frame) {
    step += yaw == 0 ? ", its front (" + axis_name(axes.front, axes.front_sign) + ") to the viewer: its largest outline"
                     : ", its side to the viewer: its largest outline";
  }
  return step;
}

// Turns the points into the viewer's frame; says how when there is anything to say.
void orient(const SourceAxes& axes, const ConvertOptions& options, Mesh& mesh, std::vector<std::string>* steps) {
  if (!axes.is_viewer_frame) turn_to_viewer(axes, mesh.points);
  double yaw = 0;
  std::string front;
  if (options.yaw_given) {
    yaw = options.yaw;
  } else if (!axes.front_known && !axes.is_viewer_frame) {
    yaw = largest_outline_turn(mesh.points, mesh.polygons);
  }
  if (yaw != 0) turn_about_up(yaw, mesh.points);
  // A sheet on the ground (a floor, lettering laid flat) would show only its edge.
  const bool tilt = !axes.is_viewer_frame && options.up.empty() && !options.yaw_given && lies_flat(mesh.points);
  if (tilt) tilt_to_viewer(mesh.points, mesh.polygons);
  if (steps == nullptr) return;
  if (!axes.is_viewer_frame || yaw != 0) steps->push_back(turn_step(axes, options, yaw));
  if (tilt) steps->push_back("lies flat: tilted to face the viewer at the first frame");
}

// Polygons cut into triangles on their corners while the pieces fit in the room, the
// most bent first: bend says how far a polygon is bent past what it may be, and those
// at or under zero stay whole. With marks_double, a marked polygon costs twice (its
// back face is to come). The marks go with each polygon's pieces.
template <typename Bend>
size_t cut_bent(const std::vector<Point>& points, std::vector<Polygon>& polygons, std::vector<bool>& marks,
                size_t room, bool marks_double, const Bend& bend) {
  std::vector<double> excess(polygons.size(), 0);
  std::vector<size_t> order;
  for (size_t f = 0; f < polygons.size(); ++f) {
    if (polygons[f].size() > 3) excess[f] = bend(polygons[f]);
    if (excess[f] > 0) order.push_back(f);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return excess[a] > excess[b]; });
  std::vector<std::vector<Polygon>> pieces(polygons.size());
  std::vector<bool> is_cut(polygons.size(), false);
  size_t cut = 0;
  for (size_t f : order) {
    const size_t cost = (polygons[f].size() - 3) * (marks_double && marks[f] ? 2 : 1);
    if (cost > room) continue;
    room -= cost;
    pieces[f] = triangles_of(points, polygons[f]);
    is_cut[f] = true;
    ++cut;
  }
  std::vector<Polygon> result;
  std::vector<bool> result_marks;
  for (size_t f = 0; f < polygons.size(); ++f) {
    if (!is_cut[f]) pieces[f].push_back(std::move(polygons[f]));
    for (auto& piece : pieces[f]) {
      result.push_back(std::move(piece));
      result_marks.push_back(marks[f]);
    }
  }
  polygons = std::move(result);
  marks = std::move(result_marks);
  return cut;
}

size_t room_for(size_t used, size_t capacity) { return used < capacity ? capacity - used : 0; }

}  // namespace

bool convert_mesh(Mesh mesh, const TriangulatedMesh& triangulated, const ConvertOptions& options,
                  Converted& converted, std::string& reason) {
  converted = Converted{};
  std::vector<std::string>& steps = converted.steps;
  auto stage = [&](const std::string& text) {
    if (options.stage_begins) options.stage_begins(text, converted);
  };
  if (!corners_are_finite(mesh)) {
    reason = not_finite;
    return false;
  }
  // An object file's faces are kept as they are; one that would not fit the store
  // (only a caller that did not read it as the viewer does can hand that over) is
  // converted like any mesh.
  const bool is_object =
      mesh.axes.is_viewer_frame && mesh.points.size() <= max_vertices && mesh.polygons.size() <= max_faces &&
      std::all_of(mesh.polygons.begin(), mesh.polygons.end(), [](const Polygon& p) { return p.size() <= max_corners; });
  if (mesh.textured_meshes > 0) {
    steps.push_back("left out the pictures mapped onto " +
                    (mesh.textured_meshes == mesh.meshes ? std::string(mesh.meshes == 1 ? "it" : "all its meshes")
                                                         : std::to_string(mesh.textured_meshes) + " of its " +
                                                               std::to_string(mesh.meshes) + " meshes") +
                    " (colours, images, lettering): the viewer draws no textures");
  }
  const SourceAxes axes = axes_for(mesh.axes, options);
  size_t corners = 0;
  for (const auto& polygon : mesh.polygons) corners += polygon.size();
  stage("welding " + count_of(corners, "corner", "corners"));
  weld(mesh, !is_object);
  converted.welded_points = mesh.points.size();
  if (mesh.polygons.empty()) {
    reason = "its faces have no area";
    return false;
  }
  orient(axes, options, mesh, &steps);

  // One whole unit of the result, in the mesh's units: the rounding that follows.
  const double slack = options.keep_size ? 1.0 : 1.0 / place(mesh.points, options.radius - 0.87).scale;
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  bool simplified = false, all_outlines = false;
  // For a mesh fitted to the store, the source's triangles whose backs show: only
  // backs near them need back faces. Else every back that shows does.
  std::vector<Point> source_backs;
  double source_backs_within = -1;
  if (is_object) {
    points = mesh.points;
    polygons = mesh.polygons;
  } else if (fits_as_it_is(mesh, slack)) {
    stage("merging into polygons");
    points = mesh.points;
    std::vector<uint32_t> triangles;
    for (const auto& polygon : mesh.polygons) {
      if (polygon.size() == 3) {
        triangles.insert(triangles.end(), polygon.begin(), polygon.end());
      } else {
        polygons.push_back(polygon);
      }
    }
    const std::vector<Polygon> merged = merge_triangles(points, triangles, 0, coplanar_tolerance);
    polygons.insert(polygons.end(), merged.begin(), merged.end());
    steps.push_back(merged.size() < triangles.size() / 3
                        ? "kept its polygons, merged " + std::to_string(triangles.size() / 3) + " triangles into " +
                              std::to_string(merged.size()) + " polygons"
                        : "kept its polygons");
  } else {
    // A mesh read in triangles already is used as it is, turned and welded.
    const bool only_triangles =
        std::all_of(mesh.polygons.begin(), mesh.polygons.end(), [](const Polygon& p) { return p.size() == 3; });
    if (!only_triangles) {
      stage("reading it again in triangles");
      if (!triangulated(mesh, reason)) return false;
      if (!corners_are_finite(mesh)) {
        reason = not_finite;
        return false;
      }
      weld(mesh, true);
      if (mesh.polygons.empty()) {
        reason = "its faces have no area";
        return false;
      }
      orient(axes, options, mesh, nullptr);
    }
    Fitted fitted;
    stage("finding its parts and simplifying " + count_of(mesh.polygons.size(), "triangle", "triangles"));
    try {
      if (!fit_triangles(mesh, slack, fitted, reason)) return false;
    } catch (const QuadricModuleMissing& missing) {
      reason = missing.what();
      return false;
    }
    simplified = fitted.reduced;
    source_backs = std::move(fitted.source_backs);
    source_backs_within = fitted.source_backs_within;
    all_outlines = fitted.all_outlines;
    points = std::move(fitted.points);
    polygons = std::move(fitted.polygons);
    steps.insert(steps.end(), fitted.steps.begin(), fitted.steps.end());
  }

  stage("rounding to whole units, winding, back faces and creases");
  // Whole units, centred and at the radius unless the size is kept. Rounding moves a
  // corner by at most half a unit on each axis, under 0.87 units, hence the margin.
  if (!options.keep_size) {
    const Placement placement = place(points, options.radius - 0.87);
    for (auto& p : points) p = times(minus(p, placement.centre), placement.scale);
    for (auto& p : source_backs) p = times(minus(p, placement.centre), placement.scale);
    source_backs_within *= placement.scale;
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
  Mesh whole{points, polygons, 0, 0, {}};
  weld(whole, !is_object);
  size_t collapsed = polygons.size() - whole.polygons.size();
  wind_outward(whole.points, whole.polygons);
  // Which surfaces are open is judged before faces collapsed to a line go: the slit
  // such a face leaves is no opening.
  const std::vector<bool> was_open = on_open_surface(whole.points, whole.polygons);
  auto backs_that_show = [&](const std::vector<Polygon>& faces, const std::vector<bool>& on_open) {
    return source_backs_within < 0
               ? backs_seen(whole.points, faces, on_open)
               : backs_shown_in_source(whole.points, faces, on_open, source_backs, source_backs_within);
  };
  std::vector<Polygon> drawn;
  std::vector<bool> open;
  for (size_t f = 0; f < whole.polygons.size(); ++f) {
    if (start_at_wide_corner(whole.points, whole.polygons[f])) {
      drawn.push_back(whole.polygons[f]);
      open.push_back(was_open[f]);
    } else {
      ++collapsed;
    }
  }
  if (collapsed > 0) steps.push_back("dropped " + count_of(collapsed, "face that collapses", "faces that collapse") + " at whole units");
  if (!is_object) {
    // Merged within a unit of the tolerance, rounding may add under 0.87 units at a
    // corner and as much again by tilting the plane.
    const size_t split = cut_bent(whole.points, drawn, open, room_for(drawn.size(), max_faces), false,
                                  [&](const Polygon& p) { return flatness_excess(whole.points, p, 2.75); });
    if (split > 0) steps.push_back("cut " + count_of(split, "polygon", "polygons") + " bent by rounding into triangles");
  }
  if (simplified) {
    // Faces to spare after the back faces to come go to the merged polygons that stand
    // off the plane the viewer draws them in by more than half a unit.
    const std::vector<bool> seen = backs_that_show(drawn, open);
    const auto backs = static_cast<size_t>(std::count(seen.begin(), seen.end(), true));
    const size_t cut = cut_bent(whole.points, drawn, open, room_for(drawn.size() + backs, max_faces), true,
                                [&](const Polygon& p) { return flatness_excess(whole.points, p, 0.5, 0); });
    if (cut > 0) {
      steps.push_back("cut the " + count_of(cut, "most bent polygon", "most bent polygons") +
                      " into triangles with the faces left");
    }
  }
  whole.polygons = drawn;
  weld(whole, false);  // drops the vertices that only collapsed faces used
  if (open.size() != whole.polygons.size()) open = on_open_surface(whole.points, whole.polygons);
  if (!is_object) {
    // Only backs seen from some side need back faces: the inside of a pot behind its
    // lid shows nothing, however open its surface.
    const std::vector<bool> seen = backs_that_show(whole.polygons, open);
    const auto open_faces = static_cast<size_t>(std::count(seen.begin(), seen.end(), true));
    const auto hidden_faces = static_cast<size_t>(std::count(open.begin(), open.end(), true)) - open_faces;
    if (hidden_faces > 0) {
      steps.push_back("kept " + count_of(hidden_faces, "face", "faces") +
                      " of open surfaces one-sided: their backs are hidden from every side, or show only where the source's do not");
    }
    if (open_faces > 0) {
      const std::vector<bool> backed =
          backs_that_fit(whole.points, whole.polygons, seen,
                         size_t{max_faces} - std::min<size_t>(max_faces, whole.polygons.size()),
                         size_t{max_vertices} - std::min<size_t>(max_vertices, whole.points.size()));
      const auto backed_faces = static_cast<size_t>(std::count(backed.begin(), backed.end(), true));
      if (backed_faces > 0) {
        const size_t fronts = whole.polygons.size();
        add_back_faces(whole.points, whole.polygons, backed);
        for (size_t f = fronts; f < whole.polygons.size(); ++f) start_at_widest_corner(whole.points, whole.polygons[f]);
        steps.push_back("gave " + count_of(backed_faces, "face", "faces") + " of open surfaces back faces");
      }
      if (backed_faces < open_faces) {
        steps.push_back("kept " + count_of(open_faces - backed_faces, "face", "faces") +
                        " of open surfaces one-sided, facing the viewer at the first frame: no room for " +
                        (backed_faces > 0 ? "more back faces" : "back faces"));
      }
    }
    if (options.crease < 180) {
      double angle = options.crease;
      while (angle < 180 && whole.points.size() + crease_corners(whole.points, whole.polygons, angle) > max_vertices) {
        angle += 10;
      }
      if (angle < 180) {
        const size_t added = split_creases(whole.points, whole.polygons, angle);
        char text[120];
        std::snprintf(text, sizeof text, "sharpened the edges over %g degrees: %s", angle,
                      count_of(added, "corner copied", "corners copied").c_str());
        if (added > 0) steps.push_back(text);
      } else if (crease_corners(whole.points, whole.polygons, options.crease) > 0) {
        steps.push_back("no room left to sharpen its edges");
      }
    }
  }

  if (simplified && whole.polygons.size() < full_faces) {
    steps.push_back(
        "uses " + std::to_string(whole.polygons.size()) + " of the " + std::to_string(max_faces) + " faces: " +
        (whole.points.size() * 20 >= size_t{max_vertices} * 19  // within 5 %
             ? "its vertices are spent (" + std::to_string(whole.points.size()) + " of " +
                   std::to_string(max_vertices) + ")"
             : std::string(all_outlines ? "its flat parts are whole at their outlines"
                                        : "no larger simplification of it fits")) +
        (std::any_of(whole.polygons.begin(), whole.polygons.end(),
                     [&](const Polygon& p) { return flatness_excess(whole.points, p, 0.5, 0) > 0; })
             ? ""
             : ", and no polygon is bent by more than half a unit"));
  }

  Object& object = converted.object;
  for (const auto& p : whole.points) {
    object.vertices.push_back({static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2])});
  }
  for (const auto& polygon : whole.polygons) object.faces.emplace_back(polygon.begin(), polygon.end());
  if (object.faces.empty()) {
    reason = "nothing is left of it at whole-unit precision";
    return false;
  }
  if (object_radius(object) < visible_radius) {
    char text[160];
    std::snprintf(text, sizeof text, "only %.1f units from the origin: %s", object_radius(object),
                  dot_on_screen(object_radius(object)).c_str());
    converted.warnings.push_back(text);
  }
  return true;
}
