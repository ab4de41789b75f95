// The emulated PC around its hardware blocks: the display mode, the clock, the
// presentation of pictures at retrace starts and the frame boundaries.
#include "pc/machine.h"

#include <cstring>
#include <memory>

#include "pc/clock.h"
#include "pc/dac.h"
#include "pc/host.h"
#include "pc/input_status.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"

namespace {

NullHost null_host;

struct Machine {
  Host* host = &null_host;
  bool graphics = false;
  std::unique_ptr<Clock> clock = make_virtual_clock();  // replaced at each mode set
  int64_t last_presented = -1;                          // index of the retrace last presented
  bool first_frame_pending = false;                     // no frame boundary since the mode set
};

Machine machine;

void present_at(int64_t retrace) {
  static uint8_t colours[768];
  dac_widened_colours(colours);
  machine.last_presented = retrace;
  machine.host->present(ShownPicture{video_memory, colours, retrace_start(retrace)});
}

// Presents the picture at the latest retrace start passed and not yet presented.
void present_due() {
  if (!machine.graphics) return;
  const int64_t latest = latest_retrace(machine.clock->now());
  if (latest > machine.last_presented) present_at(latest);
}

// Lets the clock run to the next retrace start and presents there.
void run_to_next_retrace() {
  machine.clock->pass_until(next_retrace_start(machine.clock->now()));
  present_due();
}

}  // namespace

void machine_power_on() {
  Host* const host = machine.host;
  machine = Machine{};
  machine.host = host;
  dac_power_on();
  input_status_reset();
  std::memset(video_memory, 0, sizeof video_memory);
}

void machine_attach(Host* host) { machine.host = host != nullptr ? host : &null_host; }

Host& machine_host() { return *machine.host; }

bool machine_in_graphics_mode() { return machine.graphics; }

void machine_graphics_began() {
  machine.graphics = true;
  const DisplayClock clock = machine.host->graphics_began();
  machine.clock = clock == DisplayClock::wall_time ? make_wall_clock(*machine.host) : make_virtual_clock();
  machine.last_presented = -1;
  machine.first_frame_pending = true;
  input_status_reset();
}

void machine_graphics_ending() {
  // The picture left by the fade-out shows for one more refresh, then the mode changes.
  run_to_next_retrace();
  const int64_t end_time = next_retrace_start(machine.clock->now());
  machine.host->graphics_ended(end_time);
  machine.clock = make_virtual_clock();
  machine.graphics = false;
  machine.first_frame_pending = false;
}

int64_t machine_time_dots() { return machine.clock->now(); }

uint8_t machine_read_input_status() {
  if (machine.first_frame_pending && machine.graphics) {
    machine.first_frame_pending = false;
    machine.host->frame_finished(video_memory);
  }
  const InputStatusRead read = input_status_read(machine.clock->now());
  machine.clock->status_read_done(read.repeated, read.next_change);
  present_due();
  return read.value;
}

void machine_key_tested() {
  if (!machine.graphics) return;
  machine.first_frame_pending = false;
  machine.host->frame_finished(video_memory);
  if (machine.host->paces_frames()) {
    run_to_next_retrace();
  } else {
    present_due();
  }
}
