// A graphics terminal at the end of a link of a given speed, played on a
// pseudo-terminal: the viewer runs the turning torus at k = 3, the terminal
// answers the probe with a real terminal's recorded answers and each primary
// attributes query as soon as it has read it, and reads at most the given
// bytes a second. After the fade it counts, for the given time, the refreshes
// that arrived and all the bytes they took.
//
//   terminal_link VIEWER sixel|kitty BYTES_A_SECOND(0: as fast as it comes) SECONDS [OUTPUT_FILE]
//
// OUTPUT_FILE, where given, gets all the viewer wrote.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t count_of(const std::string& text, const std::string& part, size_t from) {
  size_t count = 0;
  for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

struct Link {
  int master = -1;
  pid_t child = -1;
  std::string output;
  size_t asked_to = 0;  // the queries before this are answered
  std::string answer;   // to each primary attributes query
  double rate = 0;      // bytes a second, 0: no limit
  Clock::time_point rate_start;
  size_t rate_from = 0;

  void type(const std::string& bytes) const {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
  }

  // Reads for the given time (or until the viewer is gone), at most rate bytes a second.
  bool read_for(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      size_t allowed = 4096;
      if (rate > 0) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - rate_start).count();
        const double budget = rate * elapsed - static_cast<double>(output.size() - rate_from);
        if (budget < 1) {
          std::this_thread::sleep_for(std::chrono::microseconds(500));
          continue;
        }
        if (budget < static_cast<double>(allowed)) allowed = static_cast<size_t>(budget);
      }
      pollfd request{master, POLLIN, 0};
      if (poll(&request, 1, 10) != 1) continue;
      char buffer[4096];
      const ssize_t got = read(master, buffer, allowed);
      if (got <= 0) return false;
      output.append(buffer, static_cast<size_t>(got));
      if (!answer.empty()) {
        for (size_t at = output.find("\x1b[c", asked_to); at != std::string::npos;
             at = output.find("\x1b[c", asked_to)) {
          type(answer);
          asked_to = at + 3;
        }
      }
    }
    return true;
  }

  bool read_until(const std::string& text, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (output.find(text) == std::string::npos) {
      if (Clock::now() > end || !read_for(0.01)) return false;
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 6) || (std::strcmp(argv[2], "sixel") != 0 && std::strcmp(argv[2], "kitty") != 0)) {
    std::fprintf(stderr, "usage: terminal_link VIEWER sixel|kitty BYTES_A_SECOND SECONDS [OUTPUT_FILE]\n");
    return 2;
  }
  const bool kitty = std::strcmp(argv[2], "kitty") == 0;
  const double rate = std::atof(argv[3]);
  const double seconds = std::atof(argv[4]);
  char folder[] = "/tmp/terminal-link-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string sample = read_whole(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10");
  std::ofstream(std::string(folder) + "/torus.v10", std::ios::binary) << sample;
  const std::string answers =
      read_whole(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/" +
                 (kitty ? "kitty" : "xterm-vt340") + ".answer");

  // k = 3: kitty's 9x18 cells (as it tells them) in 120x40; xterm's 6x13 in 170x50.
  winsize size{};
  size.ws_col = kitty ? 120 : 170;
  size.ws_row = kitty ? 40 : 50;
  size.ws_xpixel = kitty ? 1080 : 1020;
  size.ws_ypixel = kitty ? 720 : 650;
  Link link;
  link.child = forkpty(&link.master, nullptr, nullptr, &size);
  if (link.child < 0) return 1;
  if (link.child == 0) {
    if (chdir(folder) != 0) _exit(126);
    const std::string term = std::string("TERM=") + (kitty ? "xterm-kitty" : "xterm-256color");
    const std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    char* environment[] = {const_cast<char*>(term.c_str()), const_cast<char*>(path.c_str()),
                           const_cast<char*>("LORQUITH_DISPLAY=terminal"), const_cast<char*>("COLORTERM=truecolor"),
                           nullptr};
    char* command[] = {argv[1], nullptr};
    execve(argv[1], command, environment);
    _exit(127);
  }
  int status = 1;
  if (link.read_until("Enter the filename", 10)) {
    link.type("torus.v10\n");
    if (link.read_until("\x1b[c", 10)) {
      link.asked_to = link.output.find("\x1b[c") + 3;
      link.type(answers);
      link.answer = kitty ? "\x1b[?62;c" : "\x1b[?63;1;2;4;6;9;15;16;22;28c";
      link.rate = rate;
      link.rate_start = Clock::now();
      link.rate_from = link.output.size();
      link.read_for(3);  // the fade in
      const size_t from = link.output.size();
      const auto start = Clock::now();
      link.read_for(seconds);
      const double took = std::chrono::duration<double>(Clock::now() - start).count();
      // A refresh: kitty's in a synchronized update each, sixel's a picture each.
      const std::string refresh = kitty ? "\x1b[?2026h" : "\x1bP0;1;0q";
      const size_t refreshes = count_of(link.output, refresh, from);
      const size_t bytes = link.output.size() - from;
      std::printf("%s %.0f B/s: %zu refreshes in %.2f s, %.2f a second, %zu bytes, %.0f bytes a refresh\n", argv[2],
                  rate, refreshes, took, static_cast<double>(refreshes) / took, bytes,
                  refreshes > 0 ? static_cast<double>(bytes) / static_cast<double>(refreshes) : 0.0);
      link.rate = 0;
      link.type("q");
      while (link.read_for(0.1)) {
      }
      status = 0;
    }
  }
  if (argc == 6) std::ofstream(argv[5], std::ios::binary) << link.output;
  if (status != 0) std::fprintf(stderr, "terminal_link: the viewer did not start as expected\n");
  kill(link.child, SIGKILL);
  int ended = 0;
  waitpid(link.child, &ended, 0);
  std::remove((std::string(folder) + "/torus.v10").c_str());
  rmdir(folder);
  return status;
}
