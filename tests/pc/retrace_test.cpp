// Mode 13h retrace timing on the virtual clock of a headless run.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "vga/display.h"

namespace {

class VirtualRetrace : public ::testing::Test {
 protected:
  // A fresh mode set restarts the clock at 0, with nothing shown.
  void SetUp() override {
    // Text mode comes first so that the graphics mode set after it is a fresh one, whatever the
    // last test left.
    bios_set_video_mode(video_mode_text);
    set_graphics_mode();
    ASSERT_EQ(machine_time_dots(), 0);
  }
  void TearDown() override { bios_set_video_mode(video_mode_text); }

  // Each call is a real port read and moves the virtual clock on; the polling loops below end only
  // because of that.
  static bool retrace_bit() { return (port_read(0x3DA) & 0x08) != 0; }
};

TEST(RetraceTiming, FollowsTheLineCountsOfMode13h) {
  EXPECT_EQ(dots_per_refresh, 359'200);
  EXPECT_NEAR(static_cast<double>(dot_clock_hz) / dots_per_refresh, 70.086, 0.001);
  EXPECT_NEAR(1e6 * dots_per_line / dot_clock_hz, 31.778, 0.001);
  EXPECT_NEAR(1e6 * retrace_pulse_dots / dot_clock_hz, 63.56, 0.01);
  EXPECT_EQ(retrace_start(0), 412 * 800);
  EXPECT_FALSE(in_vertical_retrace(retrace_start(3) - 1));
  EXPECT_TRUE(in_vertical_retrace(retrace_start(3)));
  // The pulse is a half-open range: its first dot belongs to it, the dot at start plus length does
  // not.
  EXPECT_TRUE(in_vertical_retrace(retrace_start(3) + retrace_pulse_dots - 1));
  EXPECT_FALSE(in_vertical_retrace(retrace_start(3) + retrace_pulse_dots));
  // The scan after a retrace starts at line 0 of the next refresh, past the blanking.
  EXPECT_EQ(scan_start_after_retrace(3) - retrace_start(3), (449 - 412) * 800);
  EXPECT_EQ(scan_start_after_retrace(3), 4 * dots_per_refresh);
}

struct StatusRead {
  const char* name;
  int64_t time;
  int64_t previous_time;
  // The bit the previous read returned, or -1 when there was no read since the mode set.
  int32_t previous_bit;
  bool shows_retrace;
};

TEST(RetraceTiming, APollThatSleptThroughThePulseStillSeesIt) {
  const int64_t start = retrace_start(5);
  // Past the end of the pulse, so the bit can be set here only on account of a pulse missed since
  // the previous read.
  const int64_t after_pulse = start + retrace_pulse_dots + 1000;
  const StatusRead reads[] = {
      {"inside the pulse", start + 10, start - 10, 0, true},
      {"after a pulse no read saw", after_pulse, start - 10, 0, true},
      {"after a pulse already seen", after_pulse, start + 10, 1, false},
      {"after the pulse, reading on", after_pulse + 5, after_pulse, 0, false},
      {"first read since the mode set", after_pulse, start - 10, -1, false},
      {"several pulses slept through", retrace_start(9) + 5000, start - 10, 0, true},
      {"between pulses, none passed", start - 10, start - 5000, 0, false},
  };
  for (const StatusRead& read : reads) {
    EXPECT_EQ(status_shows_retrace(read.time, read.previous_time, read.previous_bit), read.shows_retrace)
        << read.name;
  }
}

// The clock stands at 0, well before the first pulse, so one wait ends exactly at retrace 0.
TEST_F(VirtualRetrace, CalledOutsideARetraceReturnsAtTheNextStart) {
  EXPECT_FALSE(in_vertical_retrace(machine_time_dots()));
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(0));
  EXPECT_TRUE(retrace_bit());
}

TEST_F(VirtualRetrace, CalledDuringARetraceReturnsAtTheStartOfTheNextOne) {
  wait_retrace();
  ASSERT_TRUE(in_vertical_retrace(machine_time_dots()));
  // Still inside pulse 0, the wait must let it finish first; returning at once would leave the
  // clock at retrace 0.
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(1));
}

TEST_F(VirtualRetrace, CalledJustAfterARetraceEndedWaitsAlmostARefresh) {
  wait_retrace();
  // Polls until the bit clears, which leaves the clock on the first dot after the pulse.
  while (retrace_bit()) {
  }
  EXPECT_EQ(machine_time_dots(), retrace_start(0) + retrace_pulse_dots);
  wait_retrace();
  EXPECT_EQ(machine_time_dots(), retrace_start(1));
}

// The gap must be exact each time, so no rounding or polling cost can build up over 200 refreshes.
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
  // Read near time 0, before any pulse, so it is clear and retrace 0 counts as a rising edge.
  bool previous = retrace_bit();
  // Polling runs on until the clock has passed the start of retrace 9, so retraces 0 to 9 give ten
  // edges.
  while (machine_time_dots() <= retrace_start(9)) {
    const bool now = retrace_bit();
    if (now && !previous) ++rising_edges;
    previous = now;
  }
  EXPECT_EQ(rising_edges, 10);
}

}  // namespace
