// The emulated PC around its hardware blocks: which view shows the display,
// when a picture is presented, the pacing of the frame loop, the recording.
#include "platform/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/hardware.h"
#include "platform/host_terminal.h"
#include "platform/pc.h"
#include "platform/retrace_timing.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace {

struct Machine {
  bool prepared = false;
  std::unique_ptr<View> recorder;
  std::unique_ptr<View> view;                           // open while mode 13h is on
  std::unique_ptr<Clock> clock = make_virtual_clock();  // replaced at each mode set
  int64_t last_presented = -1;                          // index of the retrace last presented
  bool first_frame_pending = false;                     // no status read since the mode set
  std::string held_reports;                             // to be written again after the text screen clears
};

Machine machine;

void report_no_view(const char* what, const std::string& why) {
  machine_report("lorquith: cannot show " + std::string(what) + ": " + why + "; showing nothing\n");
}

std::unique_ptr<View> open_view(std::unique_ptr<View> view, std::string& why) {
  if (view->begin(why)) return view;
  return nullptr;
}

std::unique_ptr<View> open_none_view() {
  std::string why;
  return open_view(make_none_view(), why);
}

bool desktop_available() {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  return (x_display != nullptr && *x_display != 0) || (wayland_display != nullptr && *wayland_display != 0);
}

std::unique_ptr<View> choose_view() {
  std::string why;
  switch (settings().display) {
    case DisplayChoice::none:
      break;
    case DisplayChoice::window:
      if (auto view = open_view(make_window_view(), why)) return view;
      report_no_view("a window", why);
      break;
    case DisplayChoice::terminal:
      if (auto view = open_view(make_terminal_view(), why)) return view;
      report_no_view("the picture in the terminal", why);
      break;
    case DisplayChoice::automatic:
      if (desktop_available()) {
        if (auto view = open_view(make_window_view(), why)) return view;
      }
      if (host_stdout_is_terminal()) {
        if (auto view = open_view(make_terminal_view(), why)) return view;
      }
      break;
  }
  return open_none_view();
}

void present_at(int64_t retrace) {
  static uint8_t colours[768];
  dac_widened_colours(colours);
  const ShownPicture picture{video_memory, colours, retrace_start(retrace)};
  machine.last_presented = retrace;
  if (machine.view) machine.view->present(picture);
  if (machine.recorder) machine.recorder->present(picture);
}

void frame_drawn() {
  if (machine.view) machine.view->frame_drawn(video_memory);
  if (machine.recorder) machine.recorder->frame_drawn(video_memory);
}

// A standard stream started closed is opened on /dev/null, before any file
// is opened: else the first file opened would take its number, and console
// text would land in a recording, or keys be read from the object file.
void keep_standard_streams_apart() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
}

// Lets the clock run to the next retrace start and presents there.
void run_to_next_retrace() {
  machine.clock->pass_until(next_retrace_start(machine.clock->now()));
  machine_present_due();
}

}  // namespace

void machine_prepare() {
  if (machine.prepared) return;
  machine.prepared = true;
  keep_standard_streams_apart();
  // Console text to a reader that has gone fails as a write, as on a console
  // nobody looks at; it neither ends the run nor leaves the terminal raw.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string& path = settings().record_path;
  if (path.empty()) return;
  std::string why;
  machine.recorder = make_recorder(path, why);
  if (!machine.recorder) {
    std::fprintf(stderr, "lorquith: cannot record to %s: %s\n", path.c_str(), why.c_str());
    std::exit(2);
  }
}

void machine_graphics_began() {
  // Keys are read raw from the moment the graphics mode is on, whatever shows it, so a
  // Ctrl+C during the fade-in is a key and typing does not echo.
  host_terminal_raw(true);
  machine.view = choose_view();
  machine.clock = machine.view->is_live() ? make_wall_clock(machine.view.get()) : make_virtual_clock();
  machine.last_presented = -1;
  machine.first_frame_pending = true;
  input_status_reset();
  if (machine.recorder) {
    std::string why;
    // The recorder reports its own failures; without a recording the run goes on.
    if (!machine.recorder->begin(why)) machine.recorder.reset();
  }
}

void machine_graphics_ending() {
  // The picture left by the fade-out shows for one more refresh, then the mode changes.
  run_to_next_retrace();
  const int64_t end_time = next_retrace_start(machine.clock->now());
  if (machine.view) machine.view->end(end_time);
  if (machine.recorder) machine.recorder->end(end_time);
  // The wall clock idles the view: it must not outlive it.
  machine.clock = make_virtual_clock();
  machine.view.reset();
  machine.recorder.reset();
  machine.first_frame_pending = false;
}

Clock& machine_clock() { return *machine.clock; }

int64_t machine_time_dots() { return machine.clock->now(); }

void machine_present_due() {
  if (!machine_in_graphics_mode()) return;
  const int64_t latest = latest_retrace(machine.clock->now());
  if (latest > machine.last_presented) present_at(latest);
}

void machine_status_polled() {
  if (!machine.first_frame_pending || !machine_in_graphics_mode()) return;
  machine.first_frame_pending = false;
  frame_drawn();
}

void machine_frame_finished() {
  if (!machine_in_graphics_mode()) return;
  machine.first_frame_pending = false;
  frame_drawn();
  if (settings().pace == PaceChoice::refresh) {
    run_to_next_retrace();
  } else {
    machine_present_due();
  }
}

bool machine_view_key(int32_t& character) { return machine.view && machine.view->take_key(character); }

bool machine_view_has_keys() { return machine.view && machine.view->has_keys(); }

void machine_report(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  // The return to text mode clears the terminal, and a terminal view draws
  // over what is written meanwhile: said again after the clear, it stays seen.
  if (machine_in_graphics_mode() && host_stdout_is_terminal() && isatty(STDERR_FILENO) == 1) {
    machine.held_reports += line;
  }
}

void machine_text_screen_cleared() {
  if (machine.held_reports.empty()) return;
  std::fputs(machine.held_reports.c_str(), stderr);
  machine.held_reports.clear();
}
