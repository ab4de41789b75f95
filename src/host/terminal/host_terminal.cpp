#include "host/terminal/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/ending_signals.h"

namespace {

struct Sequence {
  char bytes[129] = {};
  std::atomic<int> length{0};
};

struct SavedTerminal {
  int keys = STDIN_FILENO;  // the terminal keys are read from
  bool have_modes = false;
  termios modes{};
  termios raw_modes{};
  std::atomic<bool> raw{false};
  Sequence restore_sequence;  // leaves the picture
  Sequence resume_sequence;   // takes the screen for the picture again
  // A writer thread and the final restore keep out of each other's way: the
  // writer marks its write, the restore marks its start and waits for that write.
  std::atomic<bool> writing{false};
  std::atomic<bool> closing{false};
  // Stopped, or continued in a background process group: the terminal is the
  // shell's, and what the writer writes is dropped.
  std::atomic<bool> suspended{false};
  std::atomic<bool> raw_when_resumed{false};
  std::atomic<bool> picture_left{false};  // the restore sequence written for the suspension
  std::atomic<bool> redraw_wanted{false};
  std::atomic<int64_t> answers_owed{0};  // to questions the view asked after its pictures
  std::atomic<unsigned> continued{0};  // SIGCONTs taken: tells a stop that happened from one discarded
};

SavedTerminal saved;

sigset_t only_sigttou() {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTTOU);
  return only;
}

// Giving the terminal back from a background process group must not stop the
// process (SIGTTOU): with the signal blocked, the terminal takes the change.
class BackgroundChangesAllowed : public SignalsBlocked {
 public:
  BackgroundChangesAllowed() : SignalsBlocked(only_sigttou()) {}
};

// A write blocked on a stalled link must not keep the terminal from being given back for ever.
void wait_for_writer() {
  const timespec step{0, 1'000'000};
  for (int waited = 0; saved.writing.load() && waited < 2000; ++waited) nanosleep(&step, nullptr);
}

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

void write_sequence(const Sequence& sequence) {
  const int length = sequence.length.load();
  if (length > 0 && isatty(STDOUT_FILENO)) write_all(sequence.bytes, static_cast<size_t>(length));
}

void set_sequence(Sequence& sequence, const char* bytes) {
  sequence.length = 0;
  const size_t length = bytes == nullptr ? 0 : std::strlen(bytes);
  const size_t kept = length < 128 ? length : 128;
  std::memcpy(sequence.bytes, bytes == nullptr ? "" : bytes, kept);
  sequence.length = static_cast<int>(kept);
}

// Answers the terminal still owes would reach the shell as typed text: they
// are read and dropped first, for at most 300 ms. Every answer ends in 'c'
// (a key's 'c' among them only ends the wait sooner).
void drop_owed_answers() {
  int64_t owed = saved.answers_owed.exchange(0);
  for (int waited = 0; owed > 0 && waited < 300; waited += 20) {
    pollfd request{saved.keys, POLLIN, 0};
    if (poll(&request, 1, 20) != 1) continue;
    char buffer[256];
    const ssize_t got = read(saved.keys, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) owed -= buffer[i] == 'c' ? 1 : 0;
  }
}

// The saved modes back; what was typed and not read (the rest of an arrow
// key's sequence, say) is discarded, so the shell does not get it.
void cooked_modes_back() {
  drop_owed_answers();
  tcsetattr(saved.keys, TCSADRAIN, &saved.modes);
  tcflush(saved.keys, TCIFLUSH);
  saved.raw = false;
}

// Async-signal-safe: atomics, nanosleep, poll, read, sigprocmask, termios and write only.
void restore_now() {
  BackgroundChangesAllowed allowed;
  if (!saved.picture_left.load()) write_sequence(saved.restore_sequence);
  if (saved.raw.load() && saved.have_modes) cooked_modes_back();
  saved.raw_when_resumed = false;
}

// The last restore: no other thread writes to the terminal after it.
void restore_for_good() {
  saved.closing = true;
  wait_for_writer();
  restore_now();
}

bool holding_terminal() { return saved.raw.load() || (saved.restore_sequence.length.load() > 0 && !saved.picture_left); }

bool in_foreground() {
  const int terminal = isatty(saved.keys) ? saved.keys : STDOUT_FILENO;
  return tcgetpgrp(terminal) == getpgrp();
}

// The terminal goes back to the shell as it was found, until the process is in front again.
void suspend() {
  if (saved.closing.load() || !holding_terminal()) return;
  saved.suspended = true;
  wait_for_writer();
  BackgroundChangesAllowed allowed;
  if (saved.restore_sequence.length.load() > 0 && !saved.picture_left) {
    write_sequence(saved.restore_sequence);
    saved.picture_left = true;
  }
  if (saved.raw.load() && saved.have_modes) {
    drop_owed_answers();
    tcsetattr(saved.keys, TCSADRAIN, &saved.modes);
    saved.raw = false;
    saved.raw_when_resumed = true;
  }
}

// In front again: raw input, the picture's screen, and a whole picture drawn anew.
void resume() {
  if (saved.closing.load()) return;
  if (saved.raw_when_resumed.exchange(false) || saved.raw.load()) {
    // The shell may have set its own modes while the process was stopped.
    tcsetattr(saved.keys, TCSADRAIN, &saved.raw_modes);
    saved.raw = true;
  }
  if (saved.restore_sequence.length.load() > 0) {
    write_sequence(saved.resume_sequence);
    saved.picture_left = false;
    saved.redraw_wanted = true;
  }
  saved.suspended = false;
}

// In front: the terminal taken again; behind: left to the shell until then.
void continue_where_the_run_is() {
  if (!in_foreground()) {
    suspend();
  } else if (saved.suspended.load() || holding_terminal()) {
    resume();
  }
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  const unsigned continued_before = saved.continued.load();
  suspend();
  // Stops here, with the default action, until continued.
  struct sigaction handled {};
  sigaction(SIGTSTP, nullptr, &handled);
  signal(SIGTSTP, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(SIGTSTP, &handled, nullptr);
  // Not stopped: the kernel discards the stop of an orphaned process group (the
  // run started by the terminal itself, by a shell without job control, by
  // ssh -t), where no shell would take the terminal or continue the run. The
  // run goes on, so it keeps the terminal and its picture.
  if (saved.continued.load() == continued_before) continue_where_the_run_is();
  errno = saved_errno;
}

void on_continue_signal(int) {
  const int saved_errno = errno;
  saved.continued.fetch_add(1);
  continue_where_the_run_is();
  errno = saved_errno;
}

void install_job_control() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    action.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &action, nullptr);
  }
  action.sa_handler = on_continue_signal;
  sigaction(SIGCONT, &action, nullptr);
}

}  // namespace

void host_terminal_take() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ending_signals_install();
  ending_signals_set_give_back(restore_for_good);
  install_job_control();
  std::atexit(restore_for_good);
}

bool host_stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool host_stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool host_keys_from_controlling_terminal() {
  if (isatty(saved.keys) == 1) return true;
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  saved.keys = terminal;
  return true;
}

int host_keys_descriptor() { return saved.keys; }

void host_terminal_raw(bool on) {
  if (isatty(saved.keys) != 1) return;
  if (on) {
    if (saved.raw || saved.suspended) return;
    host_terminal_take();
    if (tcgetattr(saved.keys, &saved.modes) != 0) return;
    saved.have_modes = true;
    termios raw_modes = saved.modes;
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    saved.raw_modes = raw_modes;
    saved.raw = true;
    tcsetattr(saved.keys, TCSADRAIN, &raw_modes);
  } else {
    BackgroundChangesAllowed allowed;
    saved.raw_when_resumed = false;
    if (saved.raw) cooked_modes_back();
  }
}

void host_terminal_set_restore_sequence(const char* bytes) {
  host_terminal_take();
  set_sequence(saved.restore_sequence, bytes);
  saved.picture_left = false;
}

void host_terminal_set_resume_sequence(const char* bytes) { set_sequence(saved.resume_sequence, bytes); }

void host_terminal_answers_owed(int64_t change) { saved.answers_owed.fetch_add(change); }

bool host_terminal_redraw_wanted() { return saved.redraw_wanted.exchange(false); }

void host_terminal_restore() { restore_now(); }

bool host_terminal_write(const char* bytes, size_t length) {
  saved.writing = true;
  if (saved.closing.load()) {
    saved.writing = false;
    return false;
  }
  // Dropped while the shell has the terminal; redrawn whole on the way back.
  const bool all = saved.suspended.load() || write_all(bytes, length);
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
