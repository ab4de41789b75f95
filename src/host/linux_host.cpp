#include "host/linux_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include "host/terminal/host_terminal.h"
#include "files/reports.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_picture.h"

namespace {

void report_no_view(const char* what, const std::string& why, const char* instead = "nothing") {
  report_line("lorquith: cannot show " + std::string(what) + ": " + why + "; showing " + instead + "\n");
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

}  // namespace

void prepare_standard_streams() {
  // A standard stream started closed is opened on /dev/null, before any file
  // is opened: else the first file opened would take its number, and console
  // text would land in a recording, or keys be read from the object file.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
  // Standard input is read byte by byte so that nothing typed after the name line
  // sits in a stdio buffer where the key test could not see it.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

std::unique_ptr<View> LinuxHost::choose_view() {
  std::string why;
  switch (settings_.display) {
    case DisplayChoice::none:
      break;
    case DisplayChoice::window:
      if (auto view = open_view(make_window_view(), why)) return view;
      report_no_view("a window", why);
      break;
    case DisplayChoice::terminal:
      if (auto view = open_terminal_view(why)) return view;
      report_no_view("the picture in the terminal", why);
      break;
    case DisplayChoice::automatic: {
      // A desktop that is named but shows no window is said, with what shows instead.
      std::string window_why;
      if (desktop_available()) {
        if (auto view = open_view(make_window_view(), window_why)) return view;
      }
      if (host_stdout_is_terminal()) {
        if (auto view = open_terminal_view(why)) {
          if (!window_why.empty()) report_no_view("a window", window_why, "the picture in the terminal");
          return view;
        }
      }
      if (!window_why.empty()) report_no_view("a window", window_why);
      break;
    }
  }
  return open_none_view();
}

// Pixels where the terminal answers for them, else half blocks; the terminal
// is asked once a run, and what is typed meanwhile is kept as keys.
std::unique_ptr<View> LinuxHost::open_terminal_view(std::string& why) {
  if (!host_stdout_is_terminal()) return open_view(make_terminal_view(), why);
  std::string fallback;
  if (!terminal_asked_) {
    terminal_asked_ = true;
    terminal_found_ = detect_terminal_graphics(settings_.terminal, typed_keys_, fallback);
  }
  if (terminal_found_.graphics != TerminalGraphics::blocks) {
    if (auto view = open_view(make_pixel_terminal_view(terminal_found_), fallback)) return view;
    terminal_found_.graphics = TerminalGraphics::blocks;
    if (settings_.terminal == TerminalChoice::automatic) fallback.clear();
  }
  if (!fallback.empty()) report_line("lorquith: cannot show pixels in the terminal: " + fallback + "; drawing half blocks\n");
  return open_view(make_terminal_view(), why);
}

LinuxHost::LinuxHost(const Settings& settings, std::unique_ptr<View> recorder)
    : settings_(settings), recorder_(std::move(recorder)) {}

DisplayClock LinuxHost::graphics_began() {
  reports_graphics_mode(true);
  // The name came from a pipe or a file: the keys come from the terminal, where there is one.
  if (!keys_from_terminal_ && !host_stdin_is_terminal() && host_keys_from_controlling_terminal()) {
    keys_from_terminal_ = true;
    keys_ended_ = false;
  }
  // Keys are read raw from the moment the graphics mode is on, whatever shows it, so a
  // Ctrl+C during the fade-in is a key and typing does not echo.
  host_terminal_raw(true);
  view_ = choose_view();
  wall_clock_.start();
  if (recorder_) {
    std::string why;
    // The recorder reports its own failures; without a recording the run goes on.
    if (!recorder_->begin(why)) recorder_.reset();
  }
  clock_ = view_->is_live() ? DisplayClock::wall_time : DisplayClock::virtual_time;
  return clock_;
}

void LinuxHost::present(const ShownPicture& picture) {
  if (view_) view_->present(picture);
  if (recorder_) recorder_->present(picture);
}

void LinuxHost::frame_finished(const uint8_t* indices) {
  if (view_) view_->frame_drawn(indices);
  if (recorder_) recorder_->frame_drawn(indices);
}

void LinuxHost::graphics_ended(int64_t end_time_dots) {
  if (view_) view_->end(end_time_dots);
  if (recorder_) recorder_->end(end_time_dots);
  view_.reset();
  recorder_.reset();
  reports_graphics_mode(false);
}

void LinuxHost::text_mode_set() {
  host_terminal_raw(false);
  // Text mode starts on a cleared screen; only a terminal that takes cursor
  // movement has one to clear: a dumb one would print the escape as text.
  if (host_stdout_is_terminal() && terminal_moves_cursor(std::getenv("TERM"))) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    reports_text_screen_cleared();
  }
}

// Pacing saves wall time only: on the virtual clock an unpaced loop would take
// no time at all, and a recording would hold the fades alone.
bool LinuxHost::paces_frames() const {
  return settings_.pace == PaceChoice::refresh || clock_ == DisplayClock::virtual_time;
}

int64_t LinuxHost::wall_time_dots() { return wall_clock_.now_dots(); }

void LinuxHost::wait_until(int64_t time_dots) { wall_clock_.wait_until(time_dots, view_.get()); }

// One byte from standard input (or the terminal) if one is there now; marks its end when it ends.
bool LinuxHost::take_key_byte(int32_t& character) {
  if (keys_ended_) return false;
  pollfd request{host_keys_descriptor(), POLLIN, 0};
  const int ready = poll(&request, 1, 0);
  if (ready <= 0) return false;
  if ((request.revents & POLLNVAL) != 0) {
    keys_ended_ = true;
    return false;
  }
  unsigned char byte = 0;
  const ssize_t got = read(host_keys_descriptor(), &byte, 1);
  if (got == 1) {
    character = byte;
    return true;
  }
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) keys_ended_ = true;
  return false;
}

bool LinuxHost::take_key(int32_t& character) {
  if (typed_at_ < typed_keys_.size()) {
    character = static_cast<unsigned char>(typed_keys_[typed_at_++]);
    return true;
  }
  if (view_ && view_->reads_terminal_keys()) return view_->take_key(character);
  return (view_ && view_->take_key(character)) || take_key_byte(character);
}

bool LinuxHost::keys_may_come() { return typed_at_ < typed_keys_.size() || !keys_ended_ || (view_ && view_->has_keys()); }

void LinuxHost::wait_for_key() {
  pollfd request{host_keys_descriptor(), POLLIN, 0};
  poll(&request, keys_ended_ ? 0 : 1, 10);
  if (keys_ended_) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

void LinuxHost::write_console_text(const char* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}
