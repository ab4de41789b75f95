// A mesh as the importer hands it over, before it is fitted to the viewer's store.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vector3.h"

using Polygon = std::vector<uint32_t>;

// Which source axis points up and which to the front, as the file or its format says.
struct SourceAxes {
  int up = 1;  // 0 x, 1 y, 2 z
  int up_sign = 1;
  int front = 2;
  int front_sign = 1;
  bool front_known = false;  // else frame 0 shows the largest outline
  bool is_viewer_frame = false;  // an object file: already +z up and +y to the front
};

// Points and the polygons that index them.
struct Mesh {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
  int32_t meshes = 0;
  int32_t textured_meshes = 0;  // of those, the ones with colour, pictures or lettering in a texture
  SourceAxes axes;
};

// The root of x in a union-find forest, halving the path on the way.
template <typename Index>
Index find_root(std::vector<Index>& parent, Index x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// "1 face", "3 faces": a count and its noun for a step's report.
inline std::string count_of(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
