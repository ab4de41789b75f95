#include "progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "files/ending_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Redrawn this often: quick enough to look alive, rare enough to cost nothing.
constexpr auto redraw_every = std::chrono::milliseconds(100);
// Nothing is drawn before this: a short command stays as it was.
constexpr auto first_shown_after = std::chrono::milliseconds(300);

const char erase_line[] = "\r\x1b[K";

std::mutex lock;
std::condition_variable wake;
std::thread redraws;
bool running = false;
volatile sig_atomic_t drawn = 0;  // also read by a signal that ends the process
std::string stage;
long long steps_done = 0, steps_total = 0;
Clock::time_point started, stage_started;

void write_all(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(STDERR_FILENO, bytes, size);
    if (wrote <= 0) return;  // a terminal that takes nothing gets nothing more
    bytes += wrote;
    size -= static_cast<size_t>(wrote);
  }
}

// The stage cut to leave room for the tail within one row short of the terminal's
// width, on a character's boundary: a line that wrapped could not be erased in place.
std::string fitted(const std::string& stage_text, const std::string& tail) {
  winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return stage_text + tail;
  const size_t room = size.ws_col > tail.size() + 8 ? size.ws_col - 1 - tail.size() : 8;
  size_t characters = 0;
  for (size_t at = 0; at < stage_text.size(); ++at) {
    if ((static_cast<unsigned char>(stage_text[at]) & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
    if (++characters == room) return stage_text.substr(0, at) + tail;
  }
  return stage_text + tail;
}

// Under the lock.
void draw() {
  const auto now = Clock::now();
  if (stage.empty() || now - started < first_shown_after) return;
  const double seconds = std::chrono::duration<double>(now - started).count();
  char amount[64] = "";
  if (steps_total > 0) {
    std::snprintf(amount, sizeof amount, " %lld%%", steps_done * 100 / steps_total);
  }
  char time[32];
  std::snprintf(time, sizeof time, " (%.1f s)", seconds);
  const std::string line = erase_line + fitted("v10: " + stage, std::string("...") + amount + time);
  write_all(line.data(), line.size());
  drawn = 1;
}

void erase_locked() {
  if (!drawn) return;
  write_all(erase_line, sizeof erase_line - 1);
  drawn = 0;
}

// A signal that ends the process leaves no half line behind. Async-signal-safe.
void erase_at_signal() {
  if (drawn) write_all(erase_line, sizeof erase_line - 1);
}

void redraw_until_stopped() {
  std::unique_lock<std::mutex> held(lock);
  while (running) {
    draw();
    wake.wait_for(held, redraw_every);
  }
  erase_locked();
}

}  // namespace

void progress_start(bool wanted) {
  if (!wanted || !isatty(STDERR_FILENO)) return;
  std::lock_guard<std::mutex> held(lock);
  if (running) return;
  running = true;
  started = stage_started = Clock::now();
  ending_signals_set_give_back(erase_at_signal);
  // The signals are the main thread's to handle; this thread only writes.
  const SignalsBlocked blocked(main_thread_signals());
  redraws = std::thread(redraw_until_stopped);
}

void progress_stage(const std::string& text) {
  std::lock_guard<std::mutex> held(lock);
  if (!running) return;
  stage = text;
  steps_done = steps_total = 0;
  stage_started = Clock::now();
}

void progress_steps(long long done, long long total) {
  std::lock_guard<std::mutex> held(lock);
  steps_done = done;
  steps_total = total;
}

void progress_print(std::ostream& to, const std::string& text) {
  std::lock_guard<std::mutex> held(lock);
  erase_locked();
  to << text;
  to.flush();
}

void progress_stop() {
  {
    std::lock_guard<std::mutex> held(lock);
    if (!running) return;
    running = false;
  }
  wake.notify_all();
  redraws.join();
}
