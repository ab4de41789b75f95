// A fade in and out on the virtual clock of a headless run: 128 refreshes of
// emulated time that must cost the host next to nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pc/pc.h"
#include "vga/display.h"
#include "vga/fades.h"

static void headless_fades(benchmark::State& state) {
  setenv("LORQUITH_DISPLAY", "none", 1);
  unsetenv("LORQUITH_RECORD");
  for (auto _ : state) {
    set_graphics_mode();
    fade_in(builtin_palette, 1);
    fade_out(1);
    bios_set_video_mode(video_mode_text);
  }
}
BENCHMARK(headless_fades)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
