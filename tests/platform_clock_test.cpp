// The two time bases of the emulated display.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/view.h"

namespace {

// Checks how the two clocks let time pass: the virtual one jumps straight to the time it is given,
// while the wall clock really sleeps and calls the view's idle meanwhile. The view here does
// nothing but count those calls.
class CountingView : public View {
 public:
  bool begin(std::string&) override { return true; }
  void present(const ShownPicture&) override {}
  void end(int64_t) override {}
  bool is_live() const override { return true; }
  void idle() override { ++idles; }
  int32_t idles = 0;
};

TEST(VirtualClock, MovesOnlyWhenTheProgramWaits) {
  std::unique_ptr<Clock> clock = make_virtual_clock();
  EXPECT_EQ(clock->now(), 0);
  // The second argument is the time of the next change, which matters only when the first says the
  // read saw none.
  clock->status_read_done(false, 5000);
  EXPECT_EQ(clock->now(), 0) << "a read that saw a change takes no time";
  clock->status_read_done(true, 5000);
  EXPECT_EQ(clock->now(), 5000) << "polling for a change lasts until it comes";
  clock->pass_until(4000);
  EXPECT_EQ(clock->now(), 5000) << "time never runs back";
  clock->pass_until(9000);
  EXPECT_EQ(clock->now(), 9000);
}

TEST(WallClock, SleepsUntilTheTimeAskedWhileServingTheView) {
  CountingView view;
  std::unique_ptr<Clock> clock = make_wall_clock(&view);
  const int64_t target = clock->now() + dot_clock_hz / 50;  // 20 ms
  clock->pass_until(target);
  EXPECT_GE(clock->now(), target);
  EXPECT_GT(view.idles, 0);
}

TEST(WallClock, APollFarFromTheNextEdgeSleepsInsteadOfSpinning) {
  CountingView view;
  std::unique_ptr<Clock> clock = make_wall_clock(&view);
  const int64_t start = clock->now();
  clock->status_read_done(true, start + dot_clock_hz / 50);
  EXPECT_GT(view.idles, 0);
  // A single poll need not last until the edge, so only half of the 20 ms is demanded.
  EXPECT_GT(clock->now(), start + dot_clock_hz / 100);
}

}  // namespace
