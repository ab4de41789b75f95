// Surfaces of polygons joined at shared corners: which are open, which way they face,
// their back faces and their creases.
#pragma once
#include <cstddef>
#include <vector>

#include "mesh.h"

// Holes spanning less than this part of their surface's area leave it closed: what
// shows through them is the background, not a whole surface gone.
constexpr double small_holes = 0.02;

// True for each polygon on an open surface: one whose edges used by a single polygon
// span holes of at least small_holes of its area. Seen from behind it shows nothing,
// unless it is given a back face.
std::vector<bool> on_open_surface(const std::vector<Point>& points, const std::vector<Polygon>& polygons);

// The points that open polygons use, and their number.
size_t points_of(size_t point_count, const std::vector<Polygon>& polygons, const std::vector<bool>& which);

// The view directions the object is looked at from to find which backs show: about
// evenly over the sphere, as the object turns about all three axes.
constexpr size_t back_views = 96;
// The viewer's eye, as a multiple of the object's radius (1024 units for the safe
// radius of 372), and its focal length in pixels: a view is drawn at the screen's scale,
// the object's nearest corner 146 pixels from the middle.
constexpr double back_view_distance = 1024.0 / 372.0;
constexpr double back_view_focal = 256;
constexpr int back_view_pixels = 296;
// A back counts as seen where it is the nearest surface at this many pixels of one view,
// or at half of what it spans there: a large back glimpsed through a slit shows no more
// than the slit, a small one shows whole.
constexpr uint32_t back_pixels_seen = 8;

// Of the marked polygons, those whose back side is seen from some direction: the
// polygons drawn from back_views directions around the middle of their box, as the
// viewer sees them, both sides of each into one depth buffer; a back seen is the
// nearest surface at enough pixels of a view (back_pixels_seen). A back never seen
// (the inside of a pot under its lid, of a sleeve seen only through its ends' slits) needs no back face. An estimate, for weighing many candidates,
// looks from half as many directions at half the scale.
std::vector<bool> backs_seen(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                             const std::vector<bool>& which, bool estimate = false);

// The point of triangle abc nearest p.
Point nearest_on_triangle(const Point& p, const Point& a, const Point& b, const Point& c);

// Triangles to measure distances to, each with a ball about it, in order along x: a
// query walks out both ways from its own x and stops where the balls lie farther along
// x alone than the nearest found; within, a triangle whose ball lies farther is passed
// over. Each query starts at the triangle nearest the last one's point, as the next
// point is usually near it.
class NearestTriangle {
 public:
  void add(const Point& a, const Point& b, const Point& c);
  // The distance from p to the nearest triangle, HUGE_VAL for none.
  double distance(const Point& p);

 private:
  struct Triangle {
    Point a, b, c, centre;
    double reach;
  };
  std::vector<Triangle> triangles_;
  double reach_ = 0;
  bool sorted_ = false;
  size_t last_ = 0;
};

// Of the marked polygons, those with a corner or their middle within the distance of
// one of the triangles (their corners three by three).
std::vector<bool> near_triangles(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& which, const std::vector<Point>& triangles, double within);

// Of the marked polygons, those whose back shows (backs_seen) where a source's backs
// show too: within the distance of one of the source's triangles whose back shows. A
// back shown only through a gap the simplification opened (a lid come loose from its
// pot) is no part of what the source shows.
std::vector<bool> backs_shown_in_source(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                        const std::vector<bool>& which, const std::vector<Point>& source_backs,
                                        double within, bool estimate = false);

// The open surfaces, largest first, whose marked polygons' back faces and corner
// copies fit the room left; each surface's are backed all or none. Marks those polygons.
std::vector<bool> backs_that_fit(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& needs_back, size_t face_room, size_t vertex_room);

// Faces turned to agree with their neighbours across every edge two faces share; each
// closed surface, and each open one that holds a volume, then turned to face out; an
// open sheet that holds none is turned to face the viewer at the first frame (+y,
// a little from above).
void wind_outward(const std::vector<Point>& points, std::vector<Polygon>& polygons);

// Each marked polygon gets a back face, reversed, on copies of its corners, so the
// averaged normals of front and back stay apart.
void add_back_faces(std::vector<Point>& points, std::vector<Polygon>& polygons, const std::vector<bool>& which);

// Corners split along edges whose faces' normals differ by more than the angle
// (degrees), so each side of a crease is shaded on its own. Returns the corners added.
size_t split_creases(std::vector<Point>& points, std::vector<Polygon>& polygons, double degrees);

// The corners split_creases would add at that angle, without splitting.
size_t crease_corners(const std::vector<Point>& points, const std::vector<Polygon>& polygons, double degrees);

// Polygons dropped, smallest first, until no edge has more than two: the coarse
// simplifier leaves such edges. Returns the number dropped.
size_t drop_non_manifold(const std::vector<Point>& points, std::vector<Polygon>& polygons);
