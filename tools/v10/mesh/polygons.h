// Polygons as the viewer uses them: flat and convex, judged by their first three corners.
#pragma once
#include <vector>

#include "mesh.h"

// How far a corner may lie off the plane of a polygon's first three corners, as a
// part of its longest edge; slack adds a fixed distance for corners already rounded.
constexpr double flat_tolerance = 0.03;

// Turning one way at every corner, and every corner within the tolerance (plus slack)
// of the plane of the first three corners that start_at_widest_corner would choose.
bool is_flat_and_convex(const std::vector<Point>& points, const Polygon& polygon, double slack,
                        double tolerance = flat_tolerance);

// The farthest distance of a corner from the plane of the first three corners,
// less the tolerance it is allowed; negative or zero when the polygon is flat enough.
double flatness_excess(const std::vector<Point>& points, const Polygon& polygon, double slack,
                       double tolerance = flat_tolerance);

// Starts the polygon at the corner whose first three corners span the most area
// turning the way the whole polygon does; false when no corner turns that way.
bool start_at_widest_corner(const std::vector<Point>& points, Polygon& polygon);
// The same, but a start whose first three corners span at least half what the widest
// do stays: a polygon that is not quite flat keeps the fan it was measured by.
bool start_at_wide_corner(const std::vector<Point>& points, Polygon& polygon);

// Triangles grown into flat convex polygons of up to 20 corners, widest first, each
// step taking the neighbour that keeps the polygon flattest, within the tolerance
// and slack. In the order of the triangles they came from.
std::vector<Polygon> merge_triangles(const std::vector<Point>& points, const std::vector<uint32_t>& triangles,
                                     double slack, double tolerance = flat_tolerance);

// Tight enough that only triangles in one plane merge: for meshes kept as they are.
constexpr double coplanar_tolerance = 1e-3;

// A convex polygon cut into a fan of triangles from its first corner.
std::vector<Polygon> fan(const Polygon& polygon);

// A convex polygon cut into triangles on its corners: the fan from the first corner
// from which none is a sliver (corners in a line), else the fan from the first corner
// without its slivers. Each starts at its widest corner.
std::vector<Polygon> triangles_of(const std::vector<Point>& points, const Polygon& polygon);
