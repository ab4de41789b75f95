// The two time bases of the emulated display.
#include <gtest/gtest.h>

#include "record/view.h"
#include "host/wall_clock.h"
#include "pc/clock.h"
#include "pc/host.h"

namespace {

class CountingView : public View {
 public:
  bool begin(std::string&) override { return true; }
  void present(const ShownPicture&) override {}
  void end(int64_t) override {}
  bool is_live() const override { return true; }
  void idle() override { ++idles; }
  int32_t idles = 0;
};

// A host on the wall clock that serves its view while it waits, as the Linux host does.
class WallHost : public NullHost {
 public:
  int64_t wall_time_dots() override { return wall.now_dots(); }
  void wait_until(int64_t time_dots) override { wall.wait_until(time_dots, &view); }
  WallClock wall;
  CountingView view;
};

TEST(VirtualClock, MovesOnlyWhenTheProgramWaits) {
  std::unique_ptr<Clock> clock = make_virtual_clock();
  EXPECT_EQ(clock->now(), 0);
  clock->status_read_done(false, 5000, 3000);
  EXPECT_EQ(clock->now(), 0) << "a read that saw a change takes no time";
  clock->status_read_done(true, 5000, 3000);
  EXPECT_EQ(clock->now(), 5000) << "polling for a change lasts until it comes, past a present on the way";
  clock->pass_until(4000);
  EXPECT_EQ(clock->now(), 5000) << "time never runs back";
  clock->pass_until(9000);
  EXPECT_EQ(clock->now(), 9000);
}

TEST(WallClock, SleepsUntilTheTimeAskedWhileServingTheView) {
  WallHost host;
  std::unique_ptr<Clock> clock = make_wall_clock(host);
  const int64_t target = clock->now() + dot_clock_hz / 50;  // 20 ms
  clock->pass_until(target);
  EXPECT_GE(clock->now(), target);
  EXPECT_GT(host.view.idles, 0);
}

TEST(WallClock, APollFarFromTheNextEdgeSleepsInsteadOfSpinning) {
  WallHost host;
  std::unique_ptr<Clock> clock = make_wall_clock(host);
  const int64_t start = clock->now();
  clock->status_read_done(true, start + dot_clock_hz / 50, INT64_MAX);
  EXPECT_GT(host.view.idles, 0);
  EXPECT_GT(clock->now(), start + dot_clock_hz / 100);
}

TEST(WallClock, APollWakesForAPictureDueBeforeTheNextEdge) {
  WallHost host;
  std::unique_ptr<Clock> clock = make_wall_clock(host);
  const int64_t start = clock->now();
  const int64_t present = start + dot_clock_hz / 50;  // 20 ms, the edge a second away
  clock->status_read_done(true, start + dot_clock_hz, present);
  EXPECT_GE(clock->now(), present);
  EXPECT_LT(clock->now(), start + dot_clock_hz / 2) << "it slept on toward the edge";
}

// Whole seconds and the rest apart give the 128-bit product's result, also
// past the six minutes where nanoseconds * 25'175'000 leaves 64 bits.
TEST(WallClock, NanosecondsBecomeDotClocksWithoutOverflow) {
  struct Case {
    int64_t nanoseconds;
    int64_t dots;
  };
  const Case cases[] = {
      {0, 0},
      {39, 0},                                  // one dot is 39.72 ns
      {40, 1},
      {1'000'000'000, 25'175'000},
      {1'999'999'999, 50'349'999},              // 50'349'999.97 rounds down
      {4'000'000'000'000, 100'700'000'000},      // 4000 s: the product needs 67 bits
      {86'400'000'000'123, 2'175'120'000'003},  // a day and 123 ns
  };
  for (const Case& c : cases) EXPECT_EQ(dots_from_nanoseconds(c.nanoseconds), c.dots) << c.nanoseconds;
}

}  // namespace
