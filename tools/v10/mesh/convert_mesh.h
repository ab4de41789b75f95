// The convert path after the mesh is read: our own turning, welding, fitting,
// merging, placing, rounding, winding, back faces and creases, apart from the
// importer so it can be driven alone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesh.h"
#include "object.h"

// Faces meeting at more than this angle keep a sharp edge: boxes and machined parts do,
// finely divided curves (under 50 degrees a step) stay smooth.
constexpr double default_crease = 50;

struct Converted;

struct ConvertOptions {
  bool keep_size = false;  // neither centred nor scaled: whole units as given
  int32_t radius = 0;      // the farthest corner's distance after scaling
  std::string up;          // the source's up axis ("y", "-z", ...), or empty for what the file says
  bool yaw_given = false;  // else frame 0 shows the front, or the largest outline
  double yaw = 0;          // degrees about the up axis, counter-clockwise seen from above
  double crease = default_crease;  // edges sharper than this (degrees) keep their corners apart
  // Told as each stage begins ("welding 2994000 corners"), with what is known so far,
  // for a command that shows how it is getting on.
  std::function<void(const std::string& stage, const Converted& so_far)> stage_begins;
};

struct Converted {
  Object object;
  size_t welded_points = 0;           // the corners' distinct positions (an object file's vertices), once welded
  std::vector<std::string> steps;     // what it took, every lossy step among them
  std::vector<std::string> warnings;  // what the viewer will show amiss
};

// Reads the same mesh again in triangles; false with a reason when it cannot.
using TriangulatedMesh = std::function<bool(Mesh& mesh, std::string& reason)>;

// The mesh made into an object that fits the store, turned to the viewer, centred
// and scaled unless the size is kept, in whole units, wound outward. False with a
// reason when nothing fit to show is left. Every polygon must index points of its
// own mesh. A mesh in the viewer's frame (read from an object file) keeps its
// vertices and faces: it is only turned, rewound, centred and scaled.
bool convert_mesh(Mesh mesh, const TriangulatedMesh& triangulated, const ConvertOptions& options,
                  Converted& converted, std::string& reason);
