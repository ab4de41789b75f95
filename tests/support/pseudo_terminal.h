// A program on a pseudo-terminal of its own, as in a terminal window: the test
// holds the master side, reads all the program writes, and types to it.
// Header-only, so that any suite can use it.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/test_support.h"

class PseudoTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  int master = -1;
  pid_t child = -1;
  termios before{};  // the modes the terminal was made with
  std::string output;

  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Starts the program (by full path) with exactly the environment given, in
  // the folder given (empty: this one), on a new terminal of the given size.
  bool start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
             const winsize& size, const std::string& folder = "") {
    int slave = -1;
    winsize requested = size;
    if (openpty(&master, &slave, nullptr, nullptr, &requested) != 0) return false;
    tcgetattr(slave, &before);
    child = start_process(command, environment, [&] {
      close(master);
      login_tty(slave);
      // SIGQUIT would leave a core file behind.
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      return folder.empty() || chdir(folder.c_str()) == 0;
    });
    close(slave);
    return child > 0;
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
