// v10 convert after the importer, on meshes made here: an ordinary one, one of a
// million triangles, as a scanner or a subdivided model hands them over, and the
// ordinary one beside lines of flat lettering.
#include <benchmark/benchmark.h>

#include <cmath>

#include "mesh/convert_mesh.h"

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

// Beside the sphere, lines of flat lettering: glyphs of 5 by 7 cells, each a ring
// with a hole (the hardest outline of a 5x7 font), every cell two triangles.
Mesh with_lettering(Mesh mesh, int lines, int glyphs) {
  const double cell = 0.05;
  std::vector<uint32_t> corner(6 * 8);
  for (int line = 0; line < lines; ++line) {
    for (int g = 0; g < glyphs; ++g) {
      for (int k = 0; k < 6 * 8; ++k) {
        corner[k] = static_cast<uint32_t>(mesh.points.size());
        mesh.points.push_back({-1.0 + (g * 6 + k % 6) * cell, -1.2 - (line * 9 + k / 6) * cell, 1.1});
      }
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          if (row > 0 && row < 6 && column > 0 && column < 4) continue;
          const uint32_t a = corner[row * 6 + column], b = corner[row * 6 + column + 1];
          const uint32_t c = corner[(row + 1) * 6 + column + 1], d = corner[(row + 1) * 6 + column];
          mesh.polygons.push_back({a, c, b});
          mesh.polygons.push_back({a, d, c});
        }
      }
    }
  }
  return mesh;
}

void convert(benchmark::State& state, const Mesh& mesh) {
  ConvertOptions options;
  options.radius = safe_radius;
  const TriangulatedMesh triangulated = [&](Mesh& again, std::string&) {
    again = mesh;
    return true;
  };
  for (auto _ : state) {
    Converted converted;
    std::string reason;
    // A failed conversion (the decimation module not found, say) is no figure.
    if (!convert_mesh(mesh, triangulated, options, converted, reason)) {
      state.SkipWithError(reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(converted);
  }
  state.counters["triangles"] = static_cast<double>(mesh.polygons.size());
}

void ordinary_mesh(benchmark::State& state) { convert(state, rippled_sphere(64, 32)); }
void million_triangles(benchmark::State& state) { convert(state, rippled_sphere(1000, 500)); }
void lettering(benchmark::State& state) { convert(state, with_lettering(rippled_sphere(64, 32), 6, 12)); }

}  // namespace

BENCHMARK(ordinary_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(million_triangles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(lettering)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
