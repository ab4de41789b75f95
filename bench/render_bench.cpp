// v10 render of the default 512-frame GIF of the capacity sample, beside the
// 512 frames it draws: what recording costs on top of drawing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "pc/pc.h"
#include "geometry/transform.h"
#include "record/gif_file.h"
#include "scene/scene.h"
#include "processor_context.h"
#include "sample_run.h"

extern char** environ;

namespace {

constexpr int32_t render_frames = 512;


// The frames v10 render draws: the first, then 511 steps of the loop.
void BM_frames_torus_512(benchmark::State& state) {
  if (!set_up_sample_or_skip(state, "torus.v10")) return;
  for (auto _ : state) {
    set_start_orientation();
    for (int32_t frame = 0; frame < render_frames; ++frame) draw_next_frame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_frames_torus_512)->Unit(benchmark::kMillisecond);

// What the recorder gives the LZW encoder: the area of each second frame that
// covers this frame's object and the last one's.
struct Area {
  std::vector<uint8_t> pixels;
  int32_t width, height;
};

std::vector<Area> recorded_areas() {
  std::vector<Area> areas;
  set_start_orientation();
  ScreenBox last = {200, 0, 320, 0};
  for (int32_t frame = 0; frame < render_frames; ++frame) {
    draw_next_frame();
    const ScreenBox now = frame_box;
    if (frame % 2 == 1 && now.top <= now.bottom && now.left <= now.right) {
      const int32_t top = std::min(now.top, last.top), bottom = std::max(now.bottom, last.bottom);
      const int32_t left = std::min(now.left, last.left), right = std::max(now.right, last.right);
      Area area{{}, right - left + 1, bottom - top + 1};
      for (int32_t y = top; y <= bottom; ++y)
        area.pixels.insert(area.pixels.end(), video_memory + y * display_width + left,
                           video_memory + y * display_width + right + 1);
      areas.push_back(std::move(area));
    }
    last = now;
  }
  return areas;
}

// The LZW encoder alone on those areas, one at a time.
void BM_lzw_torus_256(benchmark::State& state) {
  if (!set_up_sample_or_skip(state, "torus.v10")) return;
  const std::vector<Area> areas = recorded_areas();
  int64_t pixels = 0;
  for (const Area& area : areas) pixels += static_cast<int64_t>(area.pixels.size());
  std::string out;
  for (auto _ : state) {
    for (const Area& area : areas) {
      out.clear();
      gif_append_lzw(out, area.pixels.data(), area.width, area.height, area.width);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_lzw_torus_256)->Unit(benchmark::kMillisecond);

// The same areas without their background (the first pixel's value; the first
// pixel kept): the lookups alone, so that the difference is what the runs cost.
void BM_lzw_torus_256_no_background(benchmark::State& state) {
  if (!set_up_sample_or_skip(state, "torus.v10")) return;
  std::vector<Area> areas = recorded_areas();
  int64_t pixels = 0;
  for (Area& area : areas) {
    std::vector<uint8_t> kept{area.pixels[0]};
    for (size_t i = 1; i < area.pixels.size(); ++i) {
      if (area.pixels[i] != area.pixels[0]) kept.push_back(area.pixels[i]);
    }
    area.pixels = std::move(kept);
    pixels += static_cast<int64_t>(area.pixels.size());
  }
  std::string out;
  for (auto _ : state) {
    for (const Area& area : areas) {
      out.clear();
      gif_append_lzw(out, area.pixels.data(), static_cast<int32_t>(area.pixels.size()), 1, 0);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_lzw_torus_256_no_background)->Unit(benchmark::kMillisecond);

// The same areas, encoded together as the recorder does.
void BM_lzw_torus_256_together(benchmark::State& state) {
  if (!set_up_sample_or_skip(state, "torus.v10")) return;
  const std::vector<Area> areas = recorded_areas();
  std::vector<const uint8_t*> pixels;
  std::vector<size_t> sizes;
  int64_t pixel_count = 0;
  for (const Area& area : areas) {
    pixels.push_back(area.pixels.data());
    sizes.push_back(area.pixels.size());
    pixel_count += static_cast<int64_t>(area.pixels.size());
  }
  std::vector<std::string> outs(areas.size());
  std::vector<std::string*> out_pointers;
  for (std::string& out : outs) out_pointers.push_back(&out);
  for (auto _ : state) {
    for (std::string& out : outs) out.clear();
    gif_append_lzw_together(out_pointers.data(), pixels.data(), sizes.data(), outs.size());
    benchmark::DoNotOptimize(outs.data());
  }
  state.SetItemsProcessed(state.iterations() * pixel_count);
}
BENCHMARK(BM_lzw_torus_256_together)->Unit(benchmark::kMillisecond);

// The whole command as a user runs it, start-up and the written file included.
void BM_render_torus_gif(benchmark::State& state) {
  // In TMPDIR, so the flush to the disk can be measured on a disk or left out on tmpfs.
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") + "/render-bench-XXXXXX";
  char* folder_pattern = pattern.data();
  if (mkdtemp(folder_pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string out = std::string(folder_pattern) + "/torus.gif";
  const std::string sample = sample_path("torus.v10");
  std::vector<char*> arguments{const_cast<char*>(V10_BINARY), const_cast<char*>("render"),
                               const_cast<char*>(sample.c_str()), const_cast<char*>("--gif"),
                               const_cast<char*>(out.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, V10_BINARY, &actions, nullptr, arguments.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("v10 render failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  unlink(out.c_str());
  rmdir(folder_pattern);
}
BENCHMARK(BM_render_torus_gif)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN_WITH_PROCESSOR();
