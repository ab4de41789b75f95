#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/view.h"

namespace {

// A poll loop spins only this close to the next change of bit 3; sleeping any
// closer could oversleep the 64 us pulse and miss a retrace.
constexpr int64_t spin_margin_dots = dot_clock_hz / 1000;
// Longest single sleep, so a window keeps serving its events while we wait.
constexpr int64_t longest_sleep_dots = dot_clock_hz / 200;

class WallClock : public Clock {
 public:
  explicit WallClock(View* view) : view_(view), origin_(std::chrono::steady_clock::now()) {}

  int64_t now() const override {
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    const int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // 128-bit product: a long run would overflow nanoseconds * 25'175'000 in 64 bits.
    return static_cast<int64_t>(static_cast<__int128>(nanoseconds) * dot_clock_hz / 1'000'000'000);
  }

  void pass_until(int64_t time) override {
    for (;;) {
      const int64_t remaining = time - now();
      if (remaining <= 0) return;
      if (view_ != nullptr) view_->idle();
      const int64_t slice = remaining < longest_sleep_dots ? remaining : longest_sleep_dots;
      std::this_thread::sleep_for(std::chrono::nanoseconds(slice * 1'000'000'000 / dot_clock_hz));
    }
  }

  void status_read_done(bool, int64_t next_edge) override {
    if (next_edge - now() > spin_margin_dots) pass_until(next_edge - spin_margin_dots);
  }

 private:
  View* view_;
  std::chrono::steady_clock::time_point origin_;
};

class VirtualClock : public Clock {
 public:
  int64_t now() const override { return time_; }

  void pass_until(int64_t time) override {
    if (time > time_) time_ = time;
  }

  // A program that reads the same bit twice is waiting for it to change: let
  // that much time pass at once instead of making it poll through it.
  void status_read_done(bool repeated, int64_t next_edge) override {
    if (repeated) pass_until(next_edge);
  }

 private:
  int64_t time_ = 0;
};

}  // namespace

std::unique_ptr<Clock> make_wall_clock(View* view) { return std::make_unique<WallClock>(view); }
std::unique_ptr<Clock> make_virtual_clock() { return std::make_unique<VirtualClock>(); }
