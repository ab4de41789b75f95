#include "host/wall_clock.h"

#include <thread>

#include "record/view.h"
#include "pc/mode13h_timing.h"

namespace {
// Longest single sleep, so a window keeps serving its events while we wait.
constexpr int64_t longest_sleep_dots = dot_clock_hz / 200;
}  // namespace

int64_t dots_from_nanoseconds(int64_t nanoseconds) {
  // Whole seconds and the rest apart: nanoseconds * 25'175'000 would overflow
  // 64 bits after six minutes, and not every target has a 128-bit integer.
  constexpr int64_t second = 1'000'000'000;
  const int64_t seconds = nanoseconds / second;
  const int64_t rest = nanoseconds % second;
  return seconds * dot_clock_hz + rest * dot_clock_hz / second;
}

void WallClock::start() { origin_ = std::chrono::steady_clock::now(); }

int64_t WallClock::now_dots() const {
  const auto elapsed = std::chrono::steady_clock::now() - origin_;
  return dots_from_nanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

void WallClock::wait_until(int64_t time_dots, View* view) const {
  for (;;) {
    const int64_t remaining = time_dots - now_dots();
    if (remaining <= 0) return;
    if (view != nullptr) view->idle();
    const int64_t slice = remaining < longest_sleep_dots ? remaining : longest_sleep_dots;
    std::this_thread::sleep_for(std::chrono::nanoseconds(slice * 1'000'000'000 / dot_clock_hz));
  }
}
