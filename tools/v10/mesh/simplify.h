// Triangle meshes brought within the store: welded, split into parts, small parts
// dropped, each part simplified with its share of the budget, and merged into polygons.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "mesh.h"

struct Fitted {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  std::vector<std::string> steps;  // every lossy step, in the order taken
  bool all_outlines = false;        // every part kept is flat and whole at its outline
  bool reduced = false;             // fewer triangles than were read
  // The source's triangles whose backs show (corners three by three), and how near
  // them a face must lie for its back to need a back face.
  std::vector<Point> source_backs;
  double source_backs_within = 0;
};

// How far a simplified surface lies from its source, as parts of the extent.
struct Likeness {
  double mean = 0;      // the mean distance both ways, with the result placed as seen
  double farthest = 0;  // the source's farthest corner from the result as it lies
};

// The likeness of polygons to a source given as triangles (corners three by three).
// The mean is taken with the result scaled about the source's area centroid to the
// source's RMS radius over the surface, as it is seen once shown at its own size (a
// result that loses area grows by what it lost). Each surface is measured at about a
// thousand pieces by area, both ways, each weighed by its area.
Likeness likeness_of(const std::vector<Point>& source, const std::vector<Point>& points,
                     const std::vector<Polygon>& polygons, double extent);

// A mesh simplified to fit is expected to fill at least this many of the store's faces.
constexpr size_t full_faces = 280;

// The triangles of the mesh fitted to the store with room for a back face on every
// open polygon, unless those would hold it under full_faces: then the faces come first. slack is one whole unit of the result in the mesh's units. False with
// a reason when nothing fits.
bool fit_triangles(const Mesh& triangles, double slack, Fitted& fitted, std::string& reason);
