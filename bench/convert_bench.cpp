// v10 convert after the importer, on meshes made here: an ordinary one and one of
// a million triangles, as a scanner or a subdivided model hands them over.
#include <benchmark/benchmark.h>

#include <cmath>

#include "convert_mesh.h"

namespace {

// A sphere with a ripple around it, every triangle's corners its own, as the
// importer hands over meshes whose corners carry normals.
Mesh rippled_sphere(int segments, int rings) {
  Mesh mesh;
  mesh.meshes = 1;
  const double pi = 3.141592653589793;
  auto at = [&](int r, int k) {
    const double polar = pi * r / rings, around = 2 * pi * (k % segments) / segments;
    const double out = 1 + 0.05 * std::sin(7 * around);
    return Point{std::sin(polar) * std::cos(around) * out, std::cos(polar), std::sin(polar) * std::sin(around)};
  };
  auto add = [&](Point a, Point b, Point c) {
    const auto first = static_cast<uint32_t>(mesh.points.size());
    mesh.points.insert(mesh.points.end(), {a, b, c});
    mesh.polygons.push_back({first, first + 1, first + 2});
  };
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      add(at(r, k), at(r, k + 1), at(r + 1, k + 1));
      add(at(r, k), at(r + 1, k + 1), at(r + 1, k));
    }
  }
  return mesh;
}

void convert(benchmark::State& state, int segments, int rings) {
  const Mesh mesh = rippled_sphere(segments, rings);
  ConvertOptions options;
  options.quiet = true;
  options.radius = safe_radius;
  const TriangulatedMesh triangulated = [&](Mesh& again, std::string&) {
    again = mesh;
    return true;
  };
  for (auto _ : state) {
    Converted converted;
    std::string reason;
    benchmark::DoNotOptimize(convert_mesh(mesh, triangulated, options, converted, reason));
  }
  state.counters["triangles"] = static_cast<double>(mesh.polygons.size());
}

void ordinary_mesh(benchmark::State& state) { convert(state, 64, 32); }
void million_triangles(benchmark::State& state) { convert(state, 1000, 500); }

}  // namespace

BENCHMARK(ordinary_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(million_triangles)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
