// Whole frames of the loop on the capacity sample and the tetrahedron, beside
// the byte traffic of a frame: clearing and copying 64000 bytes; and the same
// frames and stages through the plain code the quick paths stand in for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/run_demo.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "raster/frame.h"
#include "raster/visibility.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "processor_context.h"
#include "sample_run.h"

namespace {


// With reference, the same frames through the plain code the quick paths stand in for.
void whole_frame(benchmark::State& state, const char* name, bool reference = false) {
  if (!set_up_sample_or_skip(state, name)) return;
  for (auto _ : state) {
    step_to_next_frame();
    reference ? draw_frame_reference() : draw_frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The composition alone, on one fixed view of the object worked out here in
// floating point: corners tilted by 0.7 radians and projected as the transform
// does, shades spread over the ramp. It shows the rasteriser's share of a frame.
void fixed_view(benchmark::State& state, const char* name) {
  if (!set_up_sample_or_skip(state, name)) return;
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (int32_t v = 0; v < vertex_count; ++v) {
    Vertex& vertex = vertices[v];
    const double x = vertex.x / 65536.0, y = vertex.y / 65536.0, z = vertex.z / 65536.0;
    const double ry = y * c - z * s, rz = y * s + z * c;
    const double d = rz - 1024.0;
    vertex.sx = 160 + static_cast<int32_t>(std::floor(256.0 * x / d));
    vertex.sy = 100 + static_cast<int32_t>(std::floor(256.0 * ry / d));
    vertex.depth = static_cast<int32_t>(std::floor(d));
    vertex.rnx = vertex.rny = vertex.rnz = 0;
    vertex.shade = 16 + (v * 37) % 128;
  }
  frame_box = {0, 199, 0, 319};
  for (auto _ : state) {
    dirty_box = frame_box;
    render_frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  int32_t pixels = 0;
  for (uint8_t pixel : back_buffer) pixels += pixel != 0;
  state.counters["faces"] = visible_count;
  state.counters["pixels"] = pixels;
}

// The frame cut short after a stage, on the turning capacity sample: the
// difference between two of these is that stage's share of a frame. Each
// iteration is a new orientation, as in the frame loop; repeating one view
// lets the branch predictor learn the whole frame and flatters the filler.
// The _reference rows run the plain code of each stage instead.
enum class Stage { transform, shading, order };

void frame_up_to(benchmark::State& state, const char* name, Stage stage, bool reference = false) {
  if (!set_up_sample_or_skip(state, name)) return;
  for (auto _ : state) {
    step_to_next_frame();
    if (reference) {
      transform_vertices_reference();
      if (stage >= Stage::shading) rotate_normals_reference(), shade_vertices_reference();
      if (stage >= Stage::order) cull_faces(), sort_faces_reference();
    } else {
      transform_vertices();
      if (stage >= Stage::shading) rotate_normals_and_shade();
      if (stage >= Stage::order) cull_and_sort_faces();
    }
    benchmark::ClobberMemory();
  }
}

void BM_frame_torus(benchmark::State& state) { whole_frame(state, "torus.v10"); }
void BM_render_torus_fixed_view(benchmark::State& state) { fixed_view(state, "torus.v10"); }
void BM_frame_tetra(benchmark::State& state) { whole_frame(state, "tetra.v10"); }
void BM_torus_up_to_transform(benchmark::State& state) { frame_up_to(state, "torus.v10", Stage::transform); }
void BM_torus_up_to_shading(benchmark::State& state) { frame_up_to(state, "torus.v10", Stage::shading); }
void BM_torus_up_to_order(benchmark::State& state) { frame_up_to(state, "torus.v10", Stage::order); }
void BM_frame_torus_reference(benchmark::State& state) { whole_frame(state, "torus.v10", true); }
void BM_torus_up_to_transform_reference(benchmark::State& state) {
  frame_up_to(state, "torus.v10", Stage::transform, true);
}
void BM_torus_up_to_shading_reference(benchmark::State& state) {
  frame_up_to(state, "torus.v10", Stage::shading, true);
}
void BM_torus_up_to_order_reference(benchmark::State& state) {
  frame_up_to(state, "torus.v10", Stage::order, true);
}

uint8_t traffic_source[64000];
uint8_t traffic_target[64000];

void BM_memset_64000(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(traffic_target);
    std::memset(traffic_target, static_cast<int>(state.iterations() & 0xFF), sizeof traffic_target);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof traffic_target));
}

void BM_memcpy_64000(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(traffic_source);
    std::memcpy(traffic_target, traffic_source, sizeof traffic_target);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof traffic_target));
}

}  // namespace

BENCHMARK(BM_frame_torus);
BENCHMARK(BM_frame_tetra);
BENCHMARK(BM_render_torus_fixed_view);
BENCHMARK(BM_torus_up_to_transform);
BENCHMARK(BM_torus_up_to_shading);
BENCHMARK(BM_torus_up_to_order);
BENCHMARK(BM_frame_torus_reference);
BENCHMARK(BM_torus_up_to_transform_reference);
BENCHMARK(BM_torus_up_to_shading_reference);
BENCHMARK(BM_torus_up_to_order_reference);
BENCHMARK(BM_memset_64000);
BENCHMARK(BM_memcpy_64000);

BENCHMARK_MAIN_WITH_PROCESSOR();
