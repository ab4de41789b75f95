// The convert path after the mesh is read: our own welding, fitting, merging,
// placing, rounding and winding, apart from the importer so it can be driven alone.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "object.h"

using Point = std::array<double, 3>;
using Polygon = std::vector<uint32_t>;

// Points and the polygons that index them, as the importer hands them over.
struct Mesh {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  int32_t meshes = 0;
};

struct Converted {
  Object object;
  std::string how;       // what it took to fit the store
  size_t collapsed = 0;  // faces dropped because they collapse at whole units
};

// Reads the same mesh again in triangles; false with a reason when it cannot.
using TriangulatedMesh = std::function<bool(Mesh& mesh, std::string& reason)>;

// The mesh made into an object that fits the store, centred and scaled unless the
// size is kept, in whole units, wound outward. False with a reason when nothing
// fit to show is left. Every polygon must index points of its own mesh.
bool convert_mesh(Mesh mesh, const TriangulatedMesh& triangulated, const ConvertOptions& options,
                  Converted& converted, std::string& reason);
