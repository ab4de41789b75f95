// Triangle meshes brought within the store: welded, split into parts, small parts
// dropped, each part simplified with its share of the budget, and merged into polygons.
#pragma once
#include <string>
#include <vector>

#include "mesh.h"

struct Fitted {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  std::vector<std::string> steps;  // every lossy step, in the order taken
};

// The triangles of the mesh fitted to the store with room for a back face on every
// open polygon. slack is one whole unit of the result in the mesh's units. False with
// a reason when nothing fits.
bool fit_triangles(const Mesh& triangles, double slack, Fitted& fitted, std::string& reason);
