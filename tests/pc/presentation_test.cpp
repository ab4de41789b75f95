// What the display shows, picture by picture: video memory as it stood at each
// retrace start, under the DAC as it stands when the scan after it begins. A
// fade writes each step just after a retrace start, so that step colours the
// picture of that very retrace, and the first frame shows under the full
// palette for one refresh before the loop's frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "pc/dac.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "pc/start_run.h"
#include "support/test_support.h"
#include "vga/display.h"
#include "vga/fades.h"

namespace {

constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t input_status = 0x3DA;

struct Shown {
  std::vector<uint8_t> indices, colours;
  int64_t time = 0;
};

// Keeps every picture presented and every frame finished, on the virtual clock
// or on a wall of its own that moves only as the test or the machine says.
class KeepingHost : public NullHost {
 public:
  explicit KeepingHost(DisplayClock clock = DisplayClock::virtual_time, bool paced = true)
      : clock_(clock), paced_(paced) {}
  DisplayClock graphics_began() override { return clock_; }
  void present(const ShownPicture& picture) override {
    shown.push_back({{picture.indices, picture.indices + display_bytes}, {picture.colours, picture.colours + 768},
                     picture.time_dots});
    wall += present_cost;
  }
  void frame_finished(const uint8_t* indices) override { frames.emplace_back(indices, indices + display_bytes); }
  void graphics_ended(int64_t end_time) override { ended_at = end_time; }
  bool paces_frames() const override { return paced_; }
  // The wall moves a little at every look, as a real one does while a program polls.
  int64_t wall_time_dots() override {
    wall += wall_step;
    if (stall > 0) {
      seed = seed * 1664525u + 1013904223u;
      if ((seed >> 20) % 2000 == 0) wall += static_cast<int64_t>(seed >> 4) % stall;
    }
    return wall;
  }
  void wait_until(int64_t time) override {
    if (time <= wall) return;
    seed = seed * 1664525u + 1013904223u;
    wall = time + (oversleep > 0 ? static_cast<int64_t>(seed >> 8) % oversleep : 0);
  }

  std::vector<Shown> shown;
  std::vector<std::vector<uint8_t>> frames;
  int64_t ended_at = -1;
  int64_t wall = 0;
  int64_t wall_step = 10;  // a look at the clock, a write to a port: well under a microsecond
  int64_t oversleep = 0;     // the most a wait may overrun its time, as a browser's timers do
  int64_t present_cost = 0;  // how long the wall moves while a picture is taken in (a page reading its canvas)
  int64_t stall = 0;         // the most the process may be held up at any look (descheduled)
  uint32_t seed = 1;

 private:
  DisplayClock clock_;
  bool paced_;
};

// The builtin palette at a fade's level: step s of the fade-in is level s, step s of the fade-out 64 - s.
std::vector<uint8_t> widened_at_level(int32_t level) {
  uint8_t levels[768], colours[768];
  for (int32_t j = 0; j < 768; ++j) levels[j] = static_cast<uint8_t>(builtin_palette[j] * level / 64);
  widen_palette(levels, colours);
  return {colours, colours + 768};
}

// The viewer's run of a sample with the key pressed after loop_frames frames of the loop.
void run_viewer(KeepingHost& host, const char* sample, int64_t loop_frames) {
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + sample);
  start_run(&host, loop_frames);
  start_fresh_run(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  show_object();
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
}

// Picture by picture, on the virtual clock and on a wall clock, paced: the fade-in's
// 64 steps on the first frame, its last under the builtin palette; each loop frame
// under it; the fade-out's 64 steps on the last frame, and its black once more.
TEST(Presentation, TheViewersRunShowsEveryFadeStepAtItsOwnRetrace) {
  constexpr int64_t loop_frames = 5;
  for (const DisplayClock clock : {DisplayClock::virtual_time, DisplayClock::wall_time}) {
    SCOPED_TRACE(clock == DisplayClock::virtual_time ? "virtual clock" : "wall clock");
    KeepingHost host(clock);
    run_viewer(host, "torus.v10", loop_frames);
    ASSERT_EQ(host.frames.size(), static_cast<size_t>(loop_frames + 1));
    const std::vector<uint8_t>& first = host.frames.front();
    const std::vector<uint8_t>& last = host.frames.back();
    const std::vector<uint8_t> full = widened_at_level(64);

    std::vector<Shown> expected;
    for (int32_t step = 1; step <= 64; ++step) expected.push_back({first, widened_at_level(step)});
    for (int64_t frame = 1; frame <= loop_frames; ++frame) expected.push_back({host.frames[frame], full});
    for (int32_t step = 1; step <= 64; ++step) expected.push_back({last, widened_at_level(64 - step)});
    expected.push_back({last, widened_at_level(0)});

    ASSERT_EQ(host.shown.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      SCOPED_TRACE("picture " + std::to_string(k));
      EXPECT_EQ(host.shown[k].time, retrace_start(static_cast<int64_t>(k)));
      EXPECT_TRUE(host.shown[k].indices == expected[k].indices) << "video memory";
      EXPECT_TRUE(host.shown[k].colours == expected[k].colours) << "colours";
    }
    EXPECT_TRUE(host.shown[63].indices == first && host.shown[63].colours == full)
        << "the first frame under the builtin palette";
    EXPECT_EQ(host.ended_at, retrace_start(static_cast<int64_t>(expected.size())));
  }
}

// Unpaced on the wall clock the loop draws many frames a refresh, but the fade-in
// shows the same 64 pictures, at the same retraces.
TEST(Presentation, UnpacedTheFadeInIsTheSame) {
  KeepingHost paced;
  run_viewer(paced, "cube.v10", 3);
  KeepingHost unpaced(DisplayClock::wall_time, false);
  run_viewer(unpaced, "cube.v10", 3);
  ASSERT_GE(unpaced.shown.size(), 64u);
  for (size_t k = 0; k < 64; ++k) {
    SCOPED_TRACE("picture " + std::to_string(k));
    EXPECT_EQ(unpaced.shown[k].time, paced.shown[k].time);
    EXPECT_TRUE(unpaced.shown[k].indices == paced.shown[k].indices);
    EXPECT_TRUE(unpaced.shown[k].colours == paced.shown[k].colours);
  }
  EXPECT_TRUE(unpaced.shown.back().colours == widened_at_level(0)) << "the run ends on black";
}

// What each picture looks like, one after another, a picture repeated counted once.
std::vector<std::vector<uint8_t>> seen_without_repeats(const std::vector<Shown>& shown) {
  std::vector<std::vector<uint8_t>> seen;
  for (const Shown& picture : shown) {
    std::vector<uint8_t> rgb(display_bytes * 3);
    for (int32_t i = 0; i < display_bytes; ++i) {
      for (int32_t c = 0; c < 3; ++c) rgb[i * 3 + c] = picture.colours[picture.indices[i] * 3 + c];
    }
    if (seen.empty() || rgb != seen.back()) seen.push_back(std::move(rgb));
  }
  return seen;
}

// A wall clock whose waits overrun by up to 6 ms (a browser's timers), on a host
// that takes 2 ms to take in each picture, may be slow in a palette load and is
// held up now and then for up to 20 ms anywhere, still shows every fade step and
// every frame of the virtual run, in order, and nothing else.
TEST(Presentation, AWallClockThatOversleepsLosesNoPicture) {
  KeepingHost virtual_host;
  run_viewer(virtual_host, "cube.v10", 12);
  const std::vector<std::vector<uint8_t>> expected = seen_without_repeats(virtual_host.shown);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    KeepingHost wall_host(DisplayClock::wall_time);
    wall_host.oversleep = 6 * dot_clock_hz / 1000;
    wall_host.present_cost = 2 * dot_clock_hz / 1000;
    wall_host.wall_step = seed % 2 == 0 ? 100 : 10;  // 100: a fade's 768 writes outlast the blanking
    wall_host.stall = 20 * dot_clock_hz / 1000;
    wall_host.seed = seed;
    run_viewer(wall_host, "cube.v10", 12);
    const std::vector<std::vector<uint8_t>> seen = seen_without_repeats(wall_host.shown);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(seen[k] == expected[k]) << "picture " << k;
  }
}

// Writes entry 1 of the DAC as (level, level, level).
void write_entry_1(uint8_t level) {
  port_write(dac_write_index, 1);
  for (int i = 0; i < 3; ++i) port_write(dac_data, level);
}

uint8_t widened_entry_1(const Shown& picture) { return picture.colours[3]; }

// Mode 13h on a wall clock that only the test moves, and a poll that sees the
// first retrace begin: the picture of retrace 0 is taken.
void start_on_a_wall_moved_by_hand(KeepingHost& host) {
  host.wall_step = 0;
  start_run(&host, -1);
  set_graphics_mode();
  host.wall = retrace_start(0) + 10;
  port_read(input_status);
}

// On a wall clock the program can act between a retrace start and the scan after
// it, or after the scan has begun: each write lands in the picture it is made for.
// (The palette load right after a poll sees the retrace is the next test's.)
TEST(Presentation, AWriteAfterTheScanStartGoesToTheNextPicture) {
  KeepingHost host(DisplayClock::wall_time);
  start_on_a_wall_moved_by_hand(host);
  host.wall = retrace_start(0) + 1000;
  port_read(input_status);  // polls on, in the pulse: a palette load after the sight would be over
  video_memory[0] = 7;      // drawn in the blanking: the next picture's
  write_entry_1(20);        // before the scan starts: this picture's
  EXPECT_TRUE(host.shown.empty()) << "nothing is shown before its scan";
  host.wall = scan_start_after_retrace(0) + 10;
  write_entry_1(40);  // after the scan started: the picture is shown first, under 20
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].time, retrace_start(0));
  EXPECT_EQ(host.shown[0].indices[0], 0);
  EXPECT_EQ(widened_entry_1(host.shown[0]), widen_colour_level(20));
  host.wall = retrace_start(1) + 10;
  port_read(input_status);
  ASSERT_EQ(host.shown.size(), 1u);
  host.wall = scan_start_after_retrace(1);
  port_read(input_status);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1].time, retrace_start(1));
  EXPECT_EQ(host.shown[1].indices[0], 7);
  EXPECT_EQ(widened_entry_1(host.shown[1]), widen_colour_level(40));
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
}

// A host that slept past a retrace (and past the scan after it) sees it late, and
// may be slow in the palette load that follows: the load, up to the next poll,
// still colours that retrace's picture, as on the card, where the poll sees the
// retrace as it begins and the load is in before the scan.
TEST(Presentation, ARetraceSeenLateStillTakesThePaletteWrittenAtOnce) {
  KeepingHost host(DisplayClock::wall_time);
  start_on_a_wall_moved_by_hand(host);
  host.wall = retrace_start(0) + 5000;
  port_read(input_status);  // the retrace is over
  const int64_t late = scan_start_after_retrace(1) + 500;
  host.wall = late;
  EXPECT_NE(port_read(input_status) & 0x08, 0) << "the retrace slept through is reported";
  ASSERT_EQ(host.shown.size(), 1u) << "the picture before it is shown";
  write_entry_1(30);
  host.wall = late + 3 * retrace_to_scan_dots;  // descheduled in the middle of the load
  write_entry_1(31);
  EXPECT_EQ(host.shown.size(), 1u);
  port_read(input_status);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1].time, retrace_start(1));
  EXPECT_EQ(widened_entry_1(host.shown[1]), widen_colour_level(31));
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
}

// Leaving mode 13h: the picture waiting shows at its scan, then what the program
// left shows one more refresh; a palette written just before shows in both.
TEST(Presentation, LeavingGraphicsShowsThePictureWaitingAndThenTheLastState) {
  KeepingHost host;
  start_run(&host, -1);
  set_graphics_mode();
  wait_retrace();
  write_entry_1(63);
  video_memory[0] = 9;  // after the retrace: only the last picture has it
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].time, retrace_start(0));
  EXPECT_EQ(host.shown[0].indices[0], 0);
  EXPECT_EQ(widened_entry_1(host.shown[0]), 255);
  EXPECT_EQ(host.shown[1].time, retrace_start(1));
  EXPECT_EQ(host.shown[1].indices[0], 9);
  EXPECT_EQ(widened_entry_1(host.shown[1]), 255);
  EXPECT_EQ(host.ended_at, retrace_start(2));
}

}  // namespace
