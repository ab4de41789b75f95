// v10 render of the default 512-frame GIF of the capacity sample, beside the
// 512 frames it draws: what recording costs on top of drawing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/run_demo.h"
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

BENCHMARK_MAIN();
