// Mode 13h retrace timing on the virtual clock of a headless run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/retrace_timing.h"
#include "vga/display.h"

namespace {

// Drives wait_retrace and the status port on a headless display whose clock moves by waiting and
// polling, and checks the resulting times to the dot. The fixture fixes the environment, then
// passes through text mode into graphics mode, so that each of its tests begins at time 0.
class VirtualRetrace : public ::testing::Test {
 protected:
  // A fresh mode set restarts the clock at 0, with nothing shown.
  void SetUp() override {
    // Both variables are settled before the mode set, so a display or recording chosen in the
    // caller's environment does not reach these tests.
    setenv("LORQUITH_DISPLAY", "none", 1);
    unsetenv("LORQUITH_RECORD");
    bios_set_video_mode(video_mode_text);
    set_graphics_mode();
    ASSERT_EQ(machine_time_dots(), 0);
  }
  void TearDown() override { bios_set_video_mode(video_mode_text); }

  static bool retrace_bit() { return (port_read(0x3DA) & 0x08) != 0; }
};

TEST(RetraceTiming, FollowsTheLineCountsOfMode13h) {
  EXPECT_EQ(dots_per_refresh, 359'200);
  EXPECT_NEAR(static_cast<double>(dot_clock_hz) / dots_per_refresh, 70.086, 0.001);
  EXPECT_NEAR(1e6 * dots_per_line / dot_clock_hz, 31.778, 0.001);
  EXPECT_NEAR(1e6 * retrace_pulse_dots / dot_clock_hz, 63.56, 0.01);
  // Refresh 0 reaches its pulse after 412 lines of 800 dots, at dot 329,600; the next pulse
  // follows one refresh later, at 688,800.
  EXPECT_EQ(retrace_start(0), 412 * 800);
  EXPECT_FALSE(in_vertical_retrace(retrace_start(3) - 1));
  EXPECT_TRUE(in_vertical_retrace(retrace_start(3)));
  EXPECT_TRUE(in_vertical_retrace(retrace_start(3) + retrace_pulse_dots - 1));
  EXPECT_FALSE(in_vertical_retrace(retrace_start(3) + retrace_pulse_dots));
}

TEST_F(VirtualRetrace, CalledOutsideARetraceReturnsAtTheNextStart) {
  EXPECT_FALSE(in_vertical_retrace(machine_time_dots()));
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(0));
  EXPECT_TRUE(retrace_bit());
}

TEST_F(VirtualRetrace, CalledDuringARetraceReturnsAtTheStartOfTheNextOne) {
  wait_retrace();
  ASSERT_TRUE(in_vertical_retrace(machine_time_dots()));
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(1));
}

TEST_F(VirtualRetrace, CalledJustAfterARetraceEndedWaitsAlmostARefresh) {
  wait_retrace();
  // Polling alone gets past the pulse, since a status read that sees no change moves the clock to
  // the next one.
  while (retrace_bit()) {
  }
  EXPECT_EQ(machine_time_dots(), retrace_start(0) + retrace_pulse_dots);
  // From the end of the pulse to the next start is 359,200 less 1,600, or 357,600 dots.
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(1));
}

TEST_F(VirtualRetrace, SuccessiveWaitsAreOneRefreshApart) {
  wait_retrace();
  for (int64_t refresh = 1; refresh <= 200; ++refresh) {
    const int64_t before = machine_time_dots();
    wait_retrace();
    ASSERT_EQ(machine_time_dots() - before, dots_per_refresh) << "refresh " << refresh;
  }
}

TEST_F(VirtualRetrace, PollingSeesEveryPulseOnce) {
  // Bit 3 as a polling program sees it: set on every refresh, for some reads, then clear.
  int32_t rising_edges = 0;
  // The read at time 0 falls outside the pulse, so the first pulse counts as a rising edge too;
  // pulses 0 to 9 make ten.
  bool previous = retrace_bit();
  while (machine_time_dots() <= retrace_start(9)) {
    const bool now = retrace_bit();
    if (now && !previous) ++rising_edges;
    previous = now;
  }
  EXPECT_EQ(rising_edges, 10);
}

}  // namespace
