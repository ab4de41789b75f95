// Where a vertex's vectors start, for the vector forms of the corner passes
// (corners_sse2.cpp, corners_avx2.cpp, corners_avx512.cpp), which move each vector's three fields
// with the field after them as 16 bytes.
#pragma once
#include <cstddef>

#include "scene/scene.h"

namespace vertex_vectors {

constexpr size_t positions = offsetof(Vertex, x);
constexpr size_t turned_positions = offsetof(Vertex, rx);
constexpr size_t normals = offsetof(Vertex, nx);
constexpr size_t turned_normals = offsetof(Vertex, rnx);
constexpr size_t projected = offsetof(Vertex, sx);

static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + 4 && offsetof(Vertex, z) == offsetof(Vertex, x) + 8);
static_assert(offsetof(Vertex, ry) == offsetof(Vertex, rx) + 4 && offsetof(Vertex, rz) == offsetof(Vertex, rx) + 8);
static_assert(offsetof(Vertex, ny) == offsetof(Vertex, nx) + 4 && offsetof(Vertex, nz) == offsetof(Vertex, nx) + 8);
static_assert(offsetof(Vertex, rny) == offsetof(Vertex, rnx) + 4 && offsetof(Vertex, rnz) == offsetof(Vertex, rnx) + 8);
static_assert(offsetof(Vertex, sy) == offsetof(Vertex, sx) + 4 && offsetof(Vertex, depth) == offsetof(Vertex, sx) + 8);
static_assert(offsetof(Vertex, rnx) + 16 <= sizeof(Vertex) && offsetof(Vertex, sx) + 16 <= sizeof(Vertex));

}  // namespace vertex_vectors
