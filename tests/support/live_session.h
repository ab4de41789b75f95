// Whole runs of the viewer on real displays: a virtual X server of the test's
// own, a tmux server of its own, and the viewer as a child process whose
// standard input stays open. Header-only, so that any suite can use it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace live {

using Clock = std::chrono::steady_clock;

inline std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

inline void pause_ms(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Polls the condition every 50 ms for up to the given time.
template <typename Condition>
bool wait_until(Condition condition, int milliseconds) {
  const auto limit = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > limit) return false;
    pause_ms(50);
  }
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A process is gone once it has been reaped or is a zombie waiting for its parent.
inline bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t name_end = line.rfind(')');
  return name_end == std::string::npos || (name_end + 2 < line.size() && line[name_end + 2] == 'Z');
}

// The variables every child keeps from the test's own environment. A window's
// runs keep the leak check too: LSAN_OPTIONS names the system libraries' own leaks.
inline std::vector<std::string> base_environment() {
  std::vector<std::string> environment;
  for (const char* kept : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(kept)) environment.push_back(std::string(kept) + "=" + value);
  }
  return environment;
}

// A child process: its standard input a pipe the test holds open, its output in files.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { kill_now(); if (stdin_ >= 0) close(stdin_); }

  // Where standard output goes: a file, nowhere (closed), or a pipe whose reader has gone.
  enum class Output { file, closed, broken_pipe };

  struct Setup {
    std::vector<std::string> command;
    std::vector<std::string> environment;  // the whole environment, NAME=value
    std::string working_directory;
    Output output = Output::file;
    std::string out_path = "/dev/null";
    std::string err_path = "/dev/null";
    int pass_fd = -1;          // this child end of a pipe is given to the child under this number
    int pass_pipe_write = -1;  // ... which is the write end of a pipe the test made
  };

  bool start(const Setup& setup) {
    int in_pipe[2];
    if (pipe(in_pipe) != 0) return false;
    pid_ = start_process(setup.command, setup.environment, [&] {
      setsid();
      signal(SIGPIPE, SIG_DFL);
      dup2(in_pipe[0], STDIN_FILENO);
      close(in_pipe[0]);
      close(in_pipe[1]);
      const int err = open(setup.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0) return false;
      dup2(err, STDERR_FILENO);
      close(err);
      if (setup.output == Output::file) {
        const int out = open(setup.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) return false;
        dup2(out, STDOUT_FILENO);
        close(out);
      } else if (setup.output == Output::closed) {
        close(STDOUT_FILENO);
      } else {
        int broken[2];
        if (pipe(broken) != 0) return false;
        close(broken[0]);
        dup2(broken[1], STDOUT_FILENO);
        close(broken[1]);
      }
      if (setup.pass_fd >= 0) dup2(setup.pass_pipe_write, setup.pass_fd);
      return setup.working_directory.empty() || chdir(setup.working_directory.c_str()) == 0;
    });
    close(in_pipe[0]);
    stdin_ = in_pipe[1];
    return pid_ > 0;
  }

  bool type(const std::string& bytes) {
    return write(stdin_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  void close_stdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  pid_t pid() const { return pid_; }

  // The exit status (128 + signal for a signal), waiting up to the given time; -1 when it had to be killed.
  int wait_exit(int milliseconds) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const auto limit = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (Clock::now() > limit) {
        kill_now();
        return -1;
      }
      pause_ms(10);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  void kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// A virtual X server on a free display number, for as long as this lives.
class XServer {
 public:
  // False, with the reason, when Xvfb is missing or does not start.
  bool start(std::string& why) {
    const std::string xvfb = find_program("Xvfb");
    if (xvfb.empty()) {
      why = "needs Xvfb";
      return false;
    }
    int number_pipe[2];
    if (pipe(number_pipe) != 0) return false;
    // Xvfb picks a free display number itself and writes it to the pipe.
    constexpr int number_fd = 9;
    Child::Setup setup;
    // -noreset: without it the server resets when its last client leaves, and a client
    // that connects during the reset is refused.
    setup.command = {xvfb, "-displayfd", std::to_string(number_fd), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset"};
    setup.environment = base_environment();
    setup.pass_fd = number_fd;
    setup.pass_pipe_write = number_pipe[1];
    const bool started = server_.start(setup);
    close(number_pipe[1]);
    std::string number;
    const auto limit = Clock::now() + std::chrono::seconds(15);
    while (started && number.find('\n') == std::string::npos && Clock::now() < limit) {
      pollfd request{number_pipe[0], POLLIN, 0};
      if (poll(&request, 1, 50) != 1) continue;
      char buffer[64];
      const ssize_t got = read(number_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<size_t>(got));
    }
    close(number_pipe[0]);
    if (number.find('\n') == std::string::npos) {
      why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  const std::string& display() const { return display_; }
  pid_t pid() const { return server_.pid(); }

  // Runs an X client (xdotool, import, ...) on this display; what it printed.
  std::string client(const std::vector<std::string>& command) const {
    RunOptions options;
    options.env = {{"DISPLAY", display_}};
    options.timeout_seconds = 20;
    return run_program(command, options).out;
  }

 private:
  Child server_;
  std::string display_;
};

// In a test or its SetUp: starts the X server, or skips the test where a program
// it needs is missing, or fails it with the reason.
#define LIVE_START_X_SERVER_OR_SKIP(server)                                       \
  do {                                                                            \
    std::string x_server_why;                                                     \
    if (!(server).start(x_server_why)) {                                          \
      if (x_server_why.rfind("needs", 0) == 0) GTEST_SKIP() << x_server_why;      \
      FAIL() << x_server_why;                                                     \
    }                                                                             \
  } while (false)

// An RGB screenshot.
struct Image {
  int width = 0, height = 0;
  std::string pixels;
  const uint8_t* at(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (static_cast<size_t>(y) * width + x);
  }
};

// Reads a binary PPM of 8-bit samples, as ImageMagick's import writes one.
inline bool parse_ppm(const std::string& bytes, Image& image) {
  int maximum = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &consumed) != 3) return false;
  if (maximum != 255) return false;
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t size = static_cast<size_t>(image.width) * image.height * 3;
  if (bytes.size() < start + size) return false;
  image.pixels = bytes.substr(start, size);
  return true;
}

// Asks a window to close, as a window manager's close button does (window_close.cpp).
bool request_close(const std::string& display_name, const std::string& window);

// A tmux server of the test's own, on a socket in a folder of its own, with
// one detached 80x24 session running a script; killed when this ends.
class Tmux {
 public:
  ~Tmux() {
    if (started_) command({"kill-server"});
  }

  bool start(const std::string& folder, const std::string& script_path, std::string& why) {
    tmux_ = find_program("tmux");
    if (tmux_.empty()) {
      why = "needs tmux";
      return false;
    }
    socket_ = folder + "/tmux.socket";
    config_ = folder + "/tmux.conf";
    // No status line: the pane is the whole 80x24 terminal.
    write_file(config_, "set -g status off\n");
    started_ = true;
    const RunResult result =
        run({"new-session", "-d", "-s", "run", "-x", "80", "-y", "24", "-c", folder, "sh " + script_path});
    if (result.exit_status != 0) {
      why = "tmux did not start: " + result.err;
      return false;
    }
    return true;
  }

  RunResult run(const std::vector<std::string>& arguments) {
    std::vector<std::string> full = {tmux_, "-S", socket_, "-f", config_};
    full.insert(full.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.timeout_seconds = 20;
    return run_program(full, options);
  }

  std::string command(const std::vector<std::string>& arguments) { return run(arguments).out; }

  // What the pane shows; with escapes, its colours as SGR sequences.
  std::string capture(bool with_escapes) {
    return command(with_escapes ? std::vector<std::string>{"capture-pane", "-p", "-e", "-t", "run"}
                                : std::vector<std::string>{"capture-pane", "-p", "-t", "run"});
  }

  std::string format(const std::string& text) { return command({"display-message", "-p", "-t", "run", text}); }

  void type(const std::string& text) { command({"send-keys", "-t", "run", "-l", text}); }
  void key(const std::string& name) { command({"send-keys", "-t", "run", name}); }

 private:
  std::string tmux_, socket_, config_;
  bool started_ = false;
};

}  // namespace live
