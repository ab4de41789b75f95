// What presenting costs the host. A fade in and out on the virtual clock of a
// headless run: 128 refreshes of emulated time that must cost next to nothing.
// The frame loop unpaced on the wall clock, as a window runs it with
// LORQUITH_PACE=off: every key test looks at the clock, and 70 times a second
// the machine copies video memory and presents it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/run_demo.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "sample_run.h"
#include "vga/display.h"
#include "vga/fades.h"

namespace {

void headless_fades(benchmark::State& state) {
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

// The steady clock as the display's, unpaced; the pictures counted and dropped.
class UnpacedWallHost : public NullHost {
 public:
  DisplayClock graphics_began() override {
    origin_ = std::chrono::steady_clock::now();
    return DisplayClock::wall_time;
  }
  void present(const ShownPicture&) override { ++presented; }
  bool paces_frames() const override { return false; }
  int64_t wall_time_dots() override {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_);
    return since.count() * (dot_clock_hz / 1000) / 1'000'000;  // 25.175 dots a microsecond
  }
  int64_t presented = 0;

 private:
  std::chrono::steady_clock::time_point origin_;
};

void unpaced_loop_on_the_wall_clock(benchmark::State& state) {
  UnpacedWallHost host;
  if (!set_up_sample_or_skip(state, "torus.v10")) return;
  machine_attach(&host);
  bios_set_video_mode(video_mode_graphics);
  set_palette(builtin_palette);
  for (auto _ : state) {
    draw_next_frame();
    benchmark::DoNotOptimize(console_key_waiting());
  }
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["presents/s"] = benchmark::Counter(static_cast<double>(host.presented), benchmark::Counter::kIsRate);
}
BENCHMARK(unpaced_loop_on_the_wall_clock)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
