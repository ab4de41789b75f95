/*
 * Switches the terminal to raw keys and gives it back at exit or on a fatal signal. The modes and
 * the restore sequence are kept in one static record, which the signal handler reads, so flags and
 * lengths are set in an order that leaves it usable at any moment. Output through
 * host_terminal_write stops once the last restore has begun.
 */
#include "host/host_terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

struct SavedTerminal {
  bool have_modes = false;
  termios modes{};
  std::atomic<bool> raw{false};
  char restore_sequence[129] = {};
  std::atomic<int> restore_length{0};
  // A writer thread and the final restore keep out of each other's way: the
  // writer marks its write, the restore marks its start and waits for that write.
  std::atomic<bool> writing{false};
  std::atomic<bool> closing{false};
};

SavedTerminal saved;

// A write blocked on a stalled link must not keep the terminal from being given back for ever.
void wait_for_writer() {
  const timespec step{0, 1'000'000};
  // At most 2000 pauses of 1 ms, so about two seconds.
  for (int waited = 0; saved.writing.load() && waited < 2000; ++waited) nanosleep(&step, nullptr);
}

// Goes on after a short write or an interrupted one; on any other error it gives up, and part of
// the bytes may already be out.
bool write_all(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Async-signal-safe: atomics, nanosleep, termios and write only.
void restore_now() {
  const int length = saved.restore_length.load();
  if (length > 0 && isatty(STDOUT_FILENO)) {
    write_all(saved.restore_sequence, static_cast<size_t>(length));
  }
  if (saved.raw.load() && saved.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.modes);
  saved.raw = false;
}

// The last restore: no other thread writes to the terminal after it.
void restore_for_good() {
  saved.closing = true;
  wait_for_writer();
  restore_now();
}

// With the default action back, raising the signal again ends the process by that signal, so the
// parent sees the true cause.
void on_fatal_signal(int number) {
  restore_for_good();
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void host_terminal_take() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
  std::atexit(restore_for_good);
}

bool host_stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void host_terminal_raw(bool on) {
  if (!host_stdin_is_terminal()) return;
  if (on) {
    // A second call would otherwise save the raw modes as the ones to restore.
    if (saved.raw) return;
    host_terminal_take();
    if (tcgetattr(STDIN_FILENO, &saved.modes) != 0) return;
    saved.have_modes = true;
    termios raw_modes = saved.modes;
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    // Set before the modes change, so a signal between the two lines still restores them.
    saved.raw = true;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_modes);
  } else if (saved.raw) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.modes);
    saved.raw = false;
  }
}

void host_terminal_set_restore_sequence(const char* bytes) {
  host_terminal_take();
  // Zero while the bytes are copied: a signal in between sends no sequence rather than a
  // half-written one. The length, at most 128, is stored last.
  saved.restore_length = 0;
  const size_t length = bytes == nullptr ? 0 : std::strlen(bytes);
  const size_t kept = length < 128 ? length : 128;
  std::memcpy(saved.restore_sequence, bytes == nullptr ? "" : bytes, kept);
  saved.restore_length = static_cast<int>(kept);
}

// Does not set closing, so later writes still go out, and the sequence is sent again at exit.
void host_terminal_restore() { restore_now(); }

bool host_terminal_write(const char* bytes, size_t length) {
  // Marked before closing is read: either the restore sees this write and waits for it, or this
  // call sees closing and writes nothing.
  saved.writing = true;
  if (saved.closing.load()) {
    saved.writing = false;
    return false;
  }
  const bool all = write_all(bytes, length);
  saved.writing = false;
  return all;
}

bool host_terminal_size(int32_t& columns, int32_t& rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}
