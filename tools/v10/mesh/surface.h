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

// The open surfaces, largest first, whose back faces and corner copies fit the room
// left; each is backed whole or not at all. Marks their polygons.
std::vector<bool> backs_that_fit(const std::vector<Point>& points, const std::vector<Polygon>& polygons,
                                 const std::vector<bool>& open, size_t face_room, size_t vertex_room);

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
