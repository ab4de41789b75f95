// What the live views cost: the process's CPU time per second of presenting
// at 70.086 Hz on the wall clock, with a still picture and with a changing
// one; for the terminal also the bytes written per refresh; the window's scaler
// and the terminal writer alone; the pixel view as sixel and kitty pictures.
// The window needs a display (run under xvfb-run where there is none); the
// terminal view draws into a pseudo-terminal of its own, 80x24 (or the size
// given in BENCH_TERMINAL_SIZE, "COLUMNSxROWS").
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_picture.h"
#include "record/view.h"
#include "host/window/window_layout.h"
#include "host/window/window_picture.h"

namespace {

using Clock = std::chrono::steady_clock;
const auto refresh = std::chrono::nanoseconds(dots_per_refresh * 1'000'000'000 / dot_clock_hz);

uint8_t indices[64000];
uint8_t colours[768];
// A second of frames made beforehand, so that making them is not measured.
constexpr int64_t frames_made = 70;
uint8_t frames[frames_made][64000];

// A blue-to-pink ramp, and a shaded disc that moves and turns with the frame
// number, about as much of the screen as the object covers.
void make_frame(int64_t frame) {
  for (int32_t i = 0; i < 128; ++i) {
    colours[3 * (16 + i)] = static_cast<uint8_t>(i * 2);
    colours[3 * (16 + i) + 1] = static_cast<uint8_t>(255 - i * 2);
    colours[3 * (16 + i) + 2] = 255;
  }
  const double angle = static_cast<double>(frame) * 0.05;
  const int32_t centre_x = 160 + static_cast<int32_t>(40 * std::cos(angle));
  const int32_t centre_y = 100 + static_cast<int32_t>(20 * std::sin(angle));
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 320; ++x) {
      const int32_t dx = x - centre_x, dy = y - centre_y;
      const int32_t d2 = dx * dx + dy * dy;
      uint8_t index = 0;
      if (d2 < 70 * 70) {
        const double shade = 0.5 + 0.5 * std::cos(angle * 3 + dx * 0.05) * std::sin(dy * 0.05 + angle);
        index = static_cast<uint8_t>(16 + static_cast<int32_t>(shade * 127));
      }
      indices[y * 320 + x] = index;
    }
  }
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void make_frames() {
  static bool made = false;
  if (made) return;
  made = true;
  for (int64_t frame = 0; frame < frames_made; ++frame) {
    make_frame(frame);
    std::memcpy(frames[frame], indices, sizeof indices);
  }
}

// One second of retraces; the picture changes at each when asked to.
int64_t present_for_a_second(View& view, bool changing, int64_t& frame) {
  make_frames();
  const auto start = Clock::now();
  auto next = start;
  int64_t presented = 0;
  while (next - start < std::chrono::seconds(1)) {
    if (changing) ++frame;
    view.present(ShownPicture{frames[frame % frames_made], colours, frame * dots_per_refresh});
    int32_t key = 0;
    while (view.take_key(key)) {
    }
    view.idle();
    ++presented;
    next += refresh;
    std::this_thread::sleep_until(next);
  }
  return presented;
}

void report(benchmark::State& state, double cpu_seconds, double wall_seconds) {
  state.counters["cpu_percent_of_a_core"] = 100.0 * cpu_seconds / wall_seconds;
}

void BM_WindowPresenting(benchmark::State& state) {
  const bool changing = state.range(0) != 0;
  auto view = make_window_view();
  std::string why;
  if (!view->begin(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  int64_t frame = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds();
    const auto wall_before = Clock::now();
    present_for_a_second(*view, changing, frame);
    cpu += process_cpu_seconds() - cpu_before;
    wall += std::chrono::duration<double>(Clock::now() - wall_before).count();
  }
  view->end(0);
  report(state, cpu, wall);
}
BENCHMARK(BM_WindowPresenting)->Arg(0)->Arg(1)->ArgName("changing")->Iterations(3)->Unit(benchmark::kMillisecond);

// A terminal view drawing into a pseudo-terminal of the given size that a thread of ours reads.
void measure_in_terminal(benchmark::State& state, bool changing, const winsize& size,
                         const std::function<std::unique_ptr<View>()>& make_view) {
  int master = -1, slave = -1;
  winsize requested = size;
  if (openpty(&master, &slave, nullptr, nullptr, &requested) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::fflush(stdout);
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  std::atomic<bool> reading{true};
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> reader_nanoseconds{0};
  std::thread reader([&] {
    char buffer[65536];
    while (reading) {
      pollfd request{master, POLLIN, 0};
      if (poll(&request, 1, 20) == 1) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) bytes += got;
      }
      reader_nanoseconds = static_cast<int64_t>(thread_cpu_seconds() * 1e9);
    }
  });
  auto view = make_view();
  std::string why;
  const bool begun = view->begin(why);
  int64_t frame = 0, presented = 0;
  double cpu = 0, wall = 0, reader_cpu = 0;
  const int64_t bytes_at_start = bytes;
  if (begun) {
    for (auto _ : state) {
      const double cpu_before = process_cpu_seconds();
      const int64_t reader_before = reader_nanoseconds;
      const auto wall_before = Clock::now();
      presented += present_for_a_second(*view, changing, frame);
      cpu += process_cpu_seconds() - cpu_before;
      reader_cpu += static_cast<double>(reader_nanoseconds - reader_before) / 1e9;
      wall += std::chrono::duration<double>(Clock::now() - wall_before).count();
    }
    view->end(0);
  }
  const int64_t written = bytes - bytes_at_start;
  reading = false;
  reader.join();
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);
  close(slave);
  close(master);
  if (!begun) {
    state.SkipWithError(why.c_str());
    return;
  }
  // The reader stands for the terminal emulator: its time is not the view's.
  report(state, cpu - reader_cpu, wall);
  state.counters["cpu_ms_per_refresh"] = presented > 0 ? 1000.0 * (cpu - reader_cpu) / presented : 0;
  state.counters["bytes_per_refresh"] = presented > 0 ? static_cast<double>(written) / presented : 0;
}

void BM_TerminalPresenting(benchmark::State& state) {
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", state.range(1) != 0 ? "truecolor" : "", 1);
  int columns = 80, rows = 24;
  if (const char* size = std::getenv("BENCH_TERMINAL_SIZE")) std::sscanf(size, "%dx%d", &columns, &rows);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  measure_in_terminal(state, state.range(0) != 0, size, [] { return make_terminal_view(); });
}
BENCHMARK(BM_TerminalPresenting)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"changing", "truecolor"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The window's scaler alone: one changing picture drawn into a window of the size given, in either scale.
void BM_WindowPicture(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int32_t height = static_cast<int32_t>(state.range(1));
  const WindowScale scale = state.range(2) != 0 ? WindowScale::integer : WindowScale::sharp;
  make_frames();
  uint32_t palette[256];
  for (int32_t i = 0; i < 256; ++i) palette[i] = window_pixel(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  WindowPicture picture;
  picture.set_layout(width, height, window_layout(width, height, scale));
  int64_t frame = 0;
  for (auto _ : state) {
    picture.draw(frames[++frame % frames_made], palette, pixels.data(), width);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_WindowPicture)
    ->ArgsProduct({{960}, {720}, {0, 1}})
    ->Args({1920, 1080, 0})
    ->Args({1000, 600, 0})
    ->ArgNames({"width", "height", "integer"})
    ->Unit(benchmark::kMicrosecond);

// The pixel view, as it draws for the terminals whose recorded answers it is
// given: xterm as a VT340 (sixel, cells of 6x13 from the pixel fields) and
// kitty (cells of 9x18 as it tells them), in windows sized for k = 2 and 3.
void BM_PixelTerminalPresenting(benchmark::State& state) {
  const bool kitty = state.range(0) != 0;
  const bool k3 = state.range(1) == 3;
  const std::string answer = [&] {
    std::FILE* file = std::fopen((std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/" +
                                  (kitty ? "kitty" : "xterm-vt340") + ".answer").c_str(), "rb");
    std::string bytes;
    if (file == nullptr) return bytes;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }();
  TerminalGraphicsFound found;
  found.answers = terminal_probe_parse(answer.data(), answer.size());
  found.graphics = terminal_graphics_choice(found.answers);
  if (found.graphics == TerminalGraphics::blocks) {
    state.SkipWithError("no recorded answers");
    return;
  }
  winsize size{};
  if (kitty) {
    size = k3 ? winsize{40, 120, 1080, 720} : winsize{27, 88, 792, 486};
  } else {
    size = k3 ? winsize{50, 170, 1020, 650} : winsize{40, 120, 720, 520};
  }
  measure_in_terminal(state, true, size, [&] { return make_pixel_terminal_view(found); });
}
BENCHMARK(BM_PixelTerminalPresenting)
    ->ArgsProduct({{0, 1}, {2, 3}})
    ->ArgNames({"kitty", "k"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The writer alone: one refresh of a changing picture, at a terminal size.
void BM_TerminalWriter(benchmark::State& state) {
  const int32_t columns = static_cast<int32_t>(state.range(0));
  const int32_t rows = static_cast<int32_t>(state.range(1));
  TerminalScreen screen;
  std::string out;
  int64_t frame = 0, bytes = 0;
  make_frames();
  terminal_picture_write(frames[0], colours, columns, rows, TerminalColours::direct_24bit, screen, out);
  for (auto _ : state) {
    ++frame;
    out.clear();
    terminal_picture_write(frames[frame % frames_made], colours, columns, rows, TerminalColours::direct_24bit,
                           screen, out);
    bytes += static_cast<int64_t>(out.size());
  }
  state.counters["bytes_per_refresh"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TerminalWriter)->Args({80, 24})->Args({200, 60})->Args({320, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
