// Quadric-error decimation of a triangle mesh. It is done by a module of its own,
// v10-quadric.so, loaded at the first decimation: the library it needs takes longer
// to load than most commands take to run.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vector3.h"

struct QuadricMesh {
  std::vector<Point> points;
  std::vector<std::array<int32_t, 3>> triangles;
};

// The module's one entry point and its name within the module.
using QuadricDecimate = void(const QuadricMesh& from, int32_t target, bool drop_degenerate, QuadricMesh& to);
inline constexpr const char* quadric_decimate_symbol = "v10_quadric_decimate";
inline constexpr const char* quadric_module_name = "v10-quadric.so";

// The module could not be loaded: what says which and why.
struct QuadricModuleMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `from` decimated to about `target` triangles by quadric error (no bound on the
// error), the degenerate triangles then dropped where asked. Throws
// QuadricModuleMissing where the module cannot be loaded.
QuadricMesh decimate_by_quadric(const QuadricMesh& from, size_t target, bool drop_degenerate);
