// The encoders of the graphics terminals' pictures on a recorded frame of the
// capacity sample, at k = 1..3: time per picture, and its bytes as a counter;
// and over a recorded run of the turning torus, the sixel bytes a refresh
// costs as whole pictures and as the cells that changed (in kitty's 9x18 cells).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/graphics/kitty_encoder.h"
#include "host/terminal/graphics/picture_change.h"
#include "host/terminal/graphics/sixel_encoder.h"

namespace {

// One decoded frame, shared by both benchmarks: 320 x 200 = 64000 palette indices, and 256 colours
// of 3 bytes = 768.
uint8_t indices[64000];
uint8_t colours[768];

bool read_frame() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_graphics/torus-frame-30.png";
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // The size is tested before the pixels are read, because indices holds exactly 200 rows of 320
  // bytes.
  const bool read = image.width == 320 && image.height == 200 &&
                    png_image_finish_read(&image, nullptr, indices, 320, colours);
  // When the size test fails, the finishing read never runs, so this call releases what the begun
  // read holds.
  png_image_free(&image);
  return read;
}

bool frame_or_skip(benchmark::State& state) {
  // Decoded on the first call only; a failure is remembered too, so every later run is skipped as
  // well.
  static const bool read = read_frame();
  if (!read) state.SkipWithError("tests/data/terminal_graphics/torus-frame-30.png is missing or unreadable");
  return read;
}

void BM_SixelPicture(benchmark::State& state) {
  if (!frame_or_skip(state)) return;
  const int32_t k = static_cast<int32_t>(state.range(0));
  std::string out;
  for (auto _ : state) {
    out.clear();
    sixel_picture(indices, colours, k, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The size of the last picture, not a sum over the iterations.
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_SixelPicture)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// The PNG, its base64 and the chunked commands: all a refresh writes.
void BM_KittyPicture(benchmark::State& state) {
  if (!frame_or_skip(state)) return;
  const int32_t k = static_cast<int32_t>(state.range(0));
  std::string png;
  std::string out;
  for (auto _ : state) {
    out.clear();
    if (!kitty_png(indices, colours, k, png)) {
      state.SkipWithError("libpng failed");
      // SkipWithError does not leave the loop by itself.
      return;
    }
    kitty_transmit(png, 1, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  // Counted before base64, which turns every 3 bytes into 4 characters: 3000 bytes become 4000,
  // plus the commands around them.
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_KittyPicture)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

struct RunFrame {
  uint8_t indices[64000];
  uint8_t colours[768];
};

bool read_png_frame(const std::string& path, RunFrame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  const bool read = image.width == 320 && image.height == 200 &&
                    png_image_finish_read(&image, nullptr, frame.indices, 320, frame.colours);
  png_image_free(&image);
  return read;
}

const std::vector<RunFrame>& recorded_run() {
  static const std::vector<RunFrame> run = [] {
    std::vector<RunFrame> frames(12);
    for (int32_t i = 0; i < 12; ++i) {
      const std::string path = std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_graphics/torus-run/frame-000" +
                               std::to_string(60 + i) + ".png";
      if (!read_png_frame(path, frames[static_cast<size_t>(i)])) return std::vector<RunFrame>{};
    }
    return frames;
  }();
  return run;
}

// Each refresh of the run as the painter sends it: the cells that changed, or
// the whole picture where that costs less. bytes: the mean a refresh;
// whole_bytes: the mean of whole pictures.
void BM_SixelRefreshOfTheTurningTorus(benchmark::State& state) {
  const std::vector<RunFrame>& run = recorded_run();
  if (run.empty()) {
    state.SkipWithError("tests/data/terminal_graphics/torus-run is missing or unreadable");
    return;
  }
  const int32_t k = static_cast<int32_t>(state.range(0));
  std::string change, whole;
  double sent = 0, whole_sent = 0;
  int64_t refreshes = 0;
  for (auto _ : state) {
    for (size_t i = 1; i < run.size(); ++i) {
      const PixelWindow window = cell_window(changed_rectangle(run[i - 1].indices, run[i].indices), k, 9, 18);
      change.clear();
      sixel_window(run[i].indices, run[i].colours, k, window, change);
      whole.clear();
      sixel_picture(run[i].indices, run[i].colours, k, whole);
      sent += static_cast<double>(change.size() < whole.size() ? change.size() : whole.size());
      whole_sent += static_cast<double>(whole.size());
      ++refreshes;
    }
  }
  state.counters["bytes"] = sent / static_cast<double>(refreshes);
  state.counters["whole_bytes"] = whole_sent / static_cast<double>(refreshes);
}
BENCHMARK(BM_SixelRefreshOfTheTurningTorus)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
