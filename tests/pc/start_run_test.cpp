// Every run starts on a machine just powered on: whatever an earlier run in the
// same process left in the DAC, the display memory, the board, the keyboard or
// the input status, the next run sees what a run in a fresh process sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/console_keyboard.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "pc/start_run.h"

namespace {

constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t input_status = 0x3DA;

// Keeps every picture presented; keys may come, but none does.
class KeepingHost : public NullHost {
 public:
  DisplayClock graphics_began() override {
    ++graphics_begun;
    return DisplayClock::virtual_time;
  }
  void present(const ShownPicture& picture) override {
    indices.emplace_back(picture.indices, picture.indices + display_bytes);
    colours.emplace_back(picture.colours, picture.colours + 768);
    times.push_back(picture.time_dots);
  }
  bool keys_may_come() override { return true; }

  int graphics_begun = 0;
  std::vector<std::vector<uint8_t>> indices, colours;
  std::vector<int64_t> times;
};

// What a run sees of the machine before it writes anything to it.
struct Seen {
  uint8_t dac_state = 0, write_index = 0;
  std::vector<uint8_t> entry_9;  // red, green, blue through the read index
  uint8_t text_mode_status = 0;
  int64_t text_mode_time = 0;  // after two polls of the input status in text mode
  int graphics_begun = 0;
  std::vector<std::vector<uint8_t>> indices, colours;
  std::vector<int64_t> times;
  bool key_waiting = false;
};

// A run that looks before it writes: the DAC's registers, the input status in
// text mode, then mode 13h with a poll for the first retrace, one key test, and
// text mode again.
Seen first_look() {
  KeepingHost host;
  start_run(&host, -1);
  Seen seen;
  seen.dac_state = port_read(dac_read_index);
  seen.write_index = port_read(dac_write_index);
  port_write(dac_read_index, 9);
  for (int i = 0; i < 3; ++i) seen.entry_9.push_back(port_read(dac_data));
  seen.text_mode_status = port_read(input_status);
  seen.text_mode_status |= port_read(input_status);
  seen.text_mode_time = machine_time_dots();
  bios_set_video_mode(video_mode_graphics);
  while ((port_read(input_status) & 0x08) == 0) {
  }
  seen.key_waiting = console_key_waiting();
  bios_set_video_mode(video_mode_text);
  machine_attach(nullptr);
  seen.graphics_begun = host.graphics_begun;
  seen.indices = host.indices;
  seen.colours = host.colours;
  seen.times = host.times;
  return seen;
}

struct Leftover {
  std::string name;
  std::function<void()> earlier_run;  // on a machine started as every run starts
};

std::vector<Leftover> leftovers() {
  return {
      {"the DAC holds colours",
       [] {
         port_write(dac_write_index, 0);
         for (int32_t j = 0; j < 768; ++j) port_write(dac_data, static_cast<uint8_t>(j % 64));
       }},
      {"the DAC is in the middle of an entry, after a read index",
       [] {
         port_write(dac_write_index, 77);
         port_write(dac_data, 5);
         port_write(dac_read_index, 200);
         port_read(dac_data);
       }},
      {"the display memory holds a picture",
       [] {
         for (int32_t i = 0; i < display_bytes; ++i) video_memory[i] = static_cast<uint8_t>(i * 7);
       }},
      {"the run ended in mode 13h, late on its clock",
       [] {
         bios_set_video_mode(video_mode_graphics);
         for (int i = 0; i < 5; ++i) console_key_waiting();
       }},
      {"a scripted key was seen and not read",
       [] {
         console_keyboard_script(0);
         bios_set_video_mode(video_mode_graphics);
         console_key_waiting();
       }},
      {"the input status was last read just after a retrace, late in mode 13h",
       [] {
         bios_set_video_mode(video_mode_graphics);
         for (int i = 0; i < 3; ++i) console_key_waiting();
         while ((port_read(input_status) & 0x08) == 0) {
         }
         while ((port_read(input_status) & 0x08) != 0) {
         }
         bios_set_video_mode(video_mode_text);
       }},
  };
}

TEST(StartRun, TheMachineIsAsAtPowerOn) {
  const Seen seen = first_look();
  EXPECT_EQ(seen.dac_state, 0);
  EXPECT_EQ(seen.write_index, 0);
  EXPECT_EQ(seen.entry_9, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(seen.text_mode_status, 0);
  EXPECT_EQ(seen.text_mode_time, retrace_start(0));
  EXPECT_EQ(seen.graphics_begun, 1);
  EXPECT_FALSE(seen.key_waiting);
  ASSERT_FALSE(seen.times.empty());
  EXPECT_EQ(seen.times[0], retrace_start(0));
  for (size_t i = 0; i < seen.indices.size(); ++i) {
    EXPECT_EQ(seen.indices[i], std::vector<uint8_t>(display_bytes, 0)) << "picture " << i;
    EXPECT_EQ(seen.colours[i], std::vector<uint8_t>(768, 0)) << "picture " << i;
  }
}

TEST(StartRun, NothingAnEarlierRunLeftReachesTheNext) {
  const Seen fresh = first_look();
  for (const Leftover& leftover : leftovers()) {
    SCOPED_TRACE(leftover.name);
    KeepingHost earlier_host;
    start_run(&earlier_host, -1);
    leftover.earlier_run();
    const Seen next = first_look();
    // Pictures compared whole, not printed.
    EXPECT_TRUE(next.indices == fresh.indices);
    EXPECT_TRUE(next.colours == fresh.colours);
    EXPECT_EQ(next.dac_state, fresh.dac_state);
    EXPECT_EQ(next.write_index, fresh.write_index);
    EXPECT_EQ(next.entry_9, fresh.entry_9);
    EXPECT_EQ(next.text_mode_status, fresh.text_mode_status);
    EXPECT_EQ(next.text_mode_time, fresh.text_mode_time);
    EXPECT_EQ(next.graphics_begun, fresh.graphics_begun);
    EXPECT_EQ(next.times, fresh.times);
    EXPECT_EQ(next.key_waiting, fresh.key_waiting);
  }
}

}  // namespace
