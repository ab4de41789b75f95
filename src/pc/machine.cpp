// The emulated PC around its hardware blocks: the display mode, the clock, the
// presentation of pictures and the frame boundaries.
//
// A picture is what one scan of the display shows: video memory as it stood at
// the retrace start before the scan, under the DAC as it stands when the scan
// begins, after the blanking. So a palette written just after a retrace start
// (as a fade writes it) colours the picture of that retrace, and what the
// program draws during the blanking belongs to the next one.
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
  int64_t last_retrace = -1;                            // index of the retrace whose picture was taken last
  bool picture_waiting = false;                         // taken at last_retrace, not yet presented
  bool palette_load = false;                            // the program saw that retrace begin, and has not polled since
  bool first_frame_pending = false;                     // no frame boundary since the mode set
};

Machine machine;
uint8_t taken_indices[display_bytes];  // video memory at last_retrace

// The picture taken at the last retrace, under the DAC as it is now.
void present_taken() {
  static uint8_t colours[768];
  dac_widened_colours(colours);
  machine.picture_waiting = false;
  machine.host->present(ShownPicture{taken_indices, colours, retrace_start(machine.last_retrace)});
}

void take_picture(int64_t retrace) {
  std::memcpy(taken_indices, video_memory, sizeof taken_indices);
  machine.last_retrace = retrace;
  machine.picture_waiting = true;
}

// When the waiting picture is presented: at its scan start, but not during the
// palette load that follows the program's sight of its retrace; never when none waits.
int64_t next_present_time() {
  if (!machine.picture_waiting || machine.palette_load) return INT64_MAX;
  return scan_start_after_retrace(machine.last_retrace);
}

// Brings the display up to the time: the waiting picture is presented once its
// scan has begun, or once a later retrace has (a scan passed unseen, under the
// DAC as it is now), and the latest retrace start passed takes the next picture
// (several passed at once take only the latest).
//
// retrace_seen: a status read is showing the program that retrace begin. On the
// card a poll sees it at once and the palette load that follows (a fade's 768
// writes) is in before the scan. A host can show it late (it slept past it) or
// be slow in the load (descheduled, a browser's turn), so the writes up to the
// program's next poll or key test are that picture's, whatever the host's clock
// says, even past the next retrace start: the pictures follow the program's
// order, not the host's timing.
void present_due(int64_t now, bool retrace_seen) {
  if (!machine.graphics) return;
  const int64_t latest = latest_retrace(now);
  if (latest > machine.last_retrace) {
    if (machine.picture_waiting) present_taken();
    take_picture(latest);
  }
  if (retrace_seen && machine.picture_waiting) machine.palette_load = true;
  if (now >= next_present_time()) present_taken();
}

void present_due() { present_due(machine.clock->now(), false); }

// The program polls or tests a key: a palette load it was making is over.
void palette_load_over() { machine.palette_load = false; }

// Lets the clock run to the given time, presenting on the way at the scan start
// due before it, as a display someone watches must.
void run_until(int64_t time) {
  if (next_present_time() < time) {
    machine.clock->pass_until(next_present_time());
    present_due();
  }
  machine.clock->pass_until(time);
  present_due();
}

void run_to_next_retrace() { run_until(next_retrace_start(machine.clock->now())); }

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
  machine.last_retrace = -1;
  machine.picture_waiting = false;
  machine.palette_load = false;
  machine.first_frame_pending = true;
  input_status_reset();
}

void machine_graphics_ending() {
  // The picture waiting shows at its scan; then what the program left (the
  // fade-out's black) shows for one more refresh, and the mode changes. Nothing
  // can change that last picture before its scan: the program is in the mode set.
  palette_load_over();
  run_to_next_retrace();
  if (machine.picture_waiting) present_taken();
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
  // The display is brought up to the read before the clock runs on: a retrace
  // start the clock passes while the program polls is taken when a read shows it.
  palette_load_over();
  const int64_t time = machine.clock->now();
  const InputStatusRead read = input_status_read(time);
  present_due(time, read.value != 0 && !read.repeated);  // at the time the read saw
  machine.clock->status_read_done(read.repeated, read.next_change, next_present_time());
  return read.value;
}

// Within a palette load the writes are the waiting picture's, even past a retrace
// start: the program was held up in the middle of it, which on the card it is not.
void machine_dac_write_coming() {
  if (!machine.palette_load) present_due();
}

void machine_key_tested() {
  if (!machine.graphics) return;
  palette_load_over();
  machine.first_frame_pending = false;
  machine.host->frame_finished(video_memory);
  if (machine.host->paces_frames()) {
    run_to_next_retrace();
  } else {
    present_due();
  }
}
