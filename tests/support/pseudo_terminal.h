// A program on a pseudo-terminal of its own, as in a terminal window: the test
// holds the master side, reads all the program writes, and types to it.
// Header-only, so that any suite can use it.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

class PseudoTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  int master = -1;
  int slave_kept = -1;  // the terminal's own side, kept where its unread input is to be counted
  pid_t child = -1;
  termios before{};  // the modes the terminal was made with
  std::string output;
  std::function<void()> after_read;  // called whenever output has grown: a terminal answering, say

  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave_kept >= 0) close(slave_kept);
  }

  // Starts the program (by full path) with exactly the environment given, in
  // the folder given (empty: this one), on a new terminal of the given size.
  // prepare (if given) runs last in the child; keep_slave keeps the terminal's
  // side open here, so that unread_input can count what is left after the
  // program (reads then do not fail when it is gone: finish() waits for it).
  bool start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const winsize& size, const std::string& folder = "", const std::function<void()>& prepare = nullptr,
             bool keep_slave = false) {
    int slave = -1;
    winsize requested = size;
    if (openpty(&master, &slave, nullptr, nullptr, &requested) != 0) return false;
    tcgetattr(slave, &before);
    child = start_process(command, environment, [&] {
      close(master);
      login_tty(slave);
      // SIGQUIT and the faults would leave a core file behind.
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (prepare) prepare();
      return folder.empty() || chdir(folder.c_str()) == 0;
    });
    if (keep_slave) {
      slave_kept = slave;
    } else {
      close(slave);
    }
    return child > 0;
  }

  // The bytes typed and not yet read on the terminal (with keep_slave).
  int unread_input() {
    int count = -1;
    return ioctl(slave_kept, FIONREAD, &count) == 0 ? count : -1;
  }

  // Reads what the program writes for up to the given time, or until done() holds.
  template <typename Done>
  bool read_until(Done done, int milliseconds) {
    const auto limit = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (Clock::now() > limit) return false;
      pollfd request{master, POLLIN, 0};
      if (poll(&request, 1, 10) == 1) {
        char buffer[65536];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
          output.append(buffer, static_cast<size_t>(got));
          if (after_read) after_read();
        } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
          return done();  // the program is gone
        }
      }
    }
    return true;
  }

  bool type(const std::string& bytes) {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Reads everything left, then the exit status (128 + signal for a signal), -1 when it had to be killed.
  int finish() {
    int status = 0;
    const auto limit = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      read_until([] { return false; }, 20);
      if (waitpid(child, &status, WNOHANG) == child) break;
      if (Clock::now() > limit) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        child = -1;
        return -1;
      }
    }
    read_until([] { return false; }, 50);
    child = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};
