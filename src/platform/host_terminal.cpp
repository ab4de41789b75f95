/*
 * Switches terminal input to raw and back, and gives the terminal back when the process ends. The
 * first raw switch or sequence set installs the signal handlers and the exit hook; these and the
 * explicit call share one restore routine. The handler reads the same saved state, so updates are
 * ordered for a signal landing midway.
 */
#include "platform/host_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct SavedTerminal {
  bool have_modes = false;
  termios modes{};
  std::atomic<bool> raw{false};
  char restore_sequence[129] = {};
  std::atomic<int> restore_length{0};
};

SavedTerminal saved;

// Async-signal-safe: termios and write only.
void restore_now() {
  const int length = saved.restore_length.load();
  if (length > 0 && isatty(STDOUT_FILENO)) {
    ssize_t ignored = write(STDOUT_FILENO, saved.restore_sequence, static_cast<size_t>(length));
    (void)ignored;
  }
  if (saved.raw.load() && saved.have_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.modes);
  saved.raw = false;
}

void on_fatal_signal(int number) {
  restore_now();
  // With the default action back, the raised signal ends the process, so its parent sees the real
  // cause.
  signal(number, SIG_DFL);
  raise(number);
}

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
  std::atexit(restore_now);
}

}  // namespace

bool host_stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void host_terminal_raw(bool on) {
  if (!host_stdin_is_terminal()) return;
  if (on) {
    // Saving again while raw would record the raw modes as the ones to restore.
    if (saved.raw) return;
    install_handlers();
    if (tcgetattr(STDIN_FILENO, &saved.modes) != 0) return;
    saved.have_modes = true;
    termios raw_modes = saved.modes;
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    // Set before the modes change, so a signal between the two steps still restores them.
    saved.raw = true;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_modes);
  } else if (saved.raw) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.modes);
    saved.raw = false;
  }
}

void host_terminal_set_restore_sequence(const char* bytes) {
  install_handlers();
  // At length 0 a signal during the copy writes nothing instead of a half-replaced sequence.
  saved.restore_length = 0;
  const size_t length = bytes == nullptr ? 0 : std::strlen(bytes);
  const size_t kept = length < 128 ? length : 128;
  std::memcpy(saved.restore_sequence, bytes == nullptr ? "" : bytes, kept);
  saved.restore_length = static_cast<int>(kept);
}

void host_terminal_restore() { restore_now(); }
