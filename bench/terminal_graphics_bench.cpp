// The encoders of the graphics terminals' pictures on a recorded frame of the
// capacity sample, at k = 1..3: time per picture, and its bytes as a counter.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/terminal/graphics/kitty_encoder.h"
#include "host/terminal/graphics/sixel_encoder.h"

namespace {

uint8_t indices[64000];
uint8_t colours[768];

bool read_frame() {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_graphics/torus-frame-30.png";
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  const bool read = image.width == 320 && image.height == 200 &&
                    png_image_finish_read(&image, nullptr, indices, 320, colours);
  png_image_free(&image);
  return read;
}

bool frame_or_skip(benchmark::State& state) {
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
      return;
    }
    kitty_transmit(png, 1, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_KittyPicture)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
