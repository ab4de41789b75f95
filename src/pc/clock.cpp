#include "pc/clock.h"

#include <algorithm>

#include "pc/host.h"
#include "pc/mode13h_timing.h"

namespace {

// A poll loop spins only this close to the next change of bit 3; sleeping any
// closer could oversleep the 64 us pulse and miss a retrace.
constexpr int64_t spin_margin_dots = dot_clock_hz / 1000;

class WallClock : public Clock {
 public:
  explicit WallClock(Host& host) : host_(host) {}

  int64_t now() const override { return host_.wall_time_dots(); }

  void pass_until(int64_t time) override { host_.wait_until(time); }

  // A picture due before the edge is woken for exactly: a present needs no margin,
  // only a poll of the pulse does.
  void status_read_done(bool, int64_t next_edge, int64_t next_present) override {
    const int64_t wake = std::min(next_edge - spin_margin_dots, next_present);
    if (wake > now()) pass_until(wake);
  }

 private:
  Host& host_;
};

class VirtualClock : public Clock {
 public:
  int64_t now() const override { return time_; }

  void pass_until(int64_t time) override {
    if (time > time_) time_ = time;
  }

  // A program that reads the same bit twice is waiting for it to change: let
  // that much time pass at once instead of making it poll through it. A present
  // on the way is made in its order when the machine sees the time passed: the
  // program cannot change the picture while it polls.
  void status_read_done(bool repeated, int64_t next_edge, int64_t) override {
    if (repeated) pass_until(next_edge);
  }

 private:
  int64_t time_ = 0;
};

}  // namespace

std::unique_ptr<Clock> make_wall_clock(Host& host) { return std::make_unique<WallClock>(host); }
std::unique_ptr<Clock> make_virtual_clock() { return std::make_unique<VirtualClock>(); }
