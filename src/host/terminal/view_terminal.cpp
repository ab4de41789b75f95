// The picture in the terminal the program runs in: the alternate screen, the
// cursor hidden, and what a painter draws: half-block cells in 24-bit colour,
// the 256-colour set or the 16 standard colours as TERM and COLORTERM tell
// (none on a dumb terminal), or pixels (terminal_pixels.cpp); redrawn whole
// when the terminal is resized. A thread of its own writes the output, always
// of the newest picture, so a slow link drops pictures instead of holding up
// the clock or filling up with stale ones.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "files/ending_signals.h"
#include "host/terminal/host_terminal.h"
#include "host/terminal/terminal_painter.h"
#include "host/terminal/terminal_picture.h"
#include "record/view.h"
#include "pc/pc.h"

namespace {

// Entering: the alternate screen (which saves the cursor), cursor hidden.
constexpr const char* enter_sequence = "\x1b[?1049h\x1b[?25l";
std::atomic<bool> terminal_resized{false};

void on_window_change(int) { terminal_resized = true; }

class HalfBlockPainter : public TerminalPainter {
 public:
  bool begin(std::string& why) override {
    const char* term = std::getenv("TERM");
    const std::optional<TerminalColours> colours = terminal_colours_from(term, std::getenv("COLORTERM"));
    if (!colours) {
      why = term == nullptr || *term == 0 ? "TERM is not set, so nothing tells what the terminal can show"
                                          : "TERM=dumb, a terminal with no colours and no cursor movement";
      return false;
    }
    mode_ = *colours;
    screen_ = TerminalScreen{};
    return true;
  }

  const std::string& leave_sequence() const override { return leave_; }

  void paint(const uint8_t* indices, const uint8_t* colours, bool resized, std::string& out) override {
    if (resized) screen_.drawn = false;
    int32_t columns = screen_.terminal_columns, rows = screen_.terminal_rows;
    if (!host_terminal_size(columns, rows) && !screen_.drawn) return;
    terminal_picture_write(indices, colours, columns, rows, mode_, screen_, out);
  }

 private:
  const std::string leave_ = terminal_leave_sequence;
  TerminalColours mode_ = TerminalColours::direct_24bit;
  TerminalScreen screen_;
};

class TerminalView : public View {
 public:
  explicit TerminalView(std::unique_ptr<TerminalPainter> painter) : painter_(std::move(painter)) {}
  ~TerminalView() override { stop_writer(); }

  bool begin(std::string& why) override {
    if (running_) end(0);
    if (!host_stdout_is_terminal()) {
      why = "standard output is not a terminal";
      return false;
    }
    int32_t columns = 0, rows = 0;
    if (!host_terminal_size(columns, rows)) {
      why = "the terminal does not tell its size";
      return false;
    }
    if (!painter_->begin(why)) return false;
    // The text written so far goes out before the alternate screen comes up.
    std::cout.flush();
    std::fflush(stdout);
    host_terminal_set_restore_sequence(painter_->leave_sequence().c_str());
    host_terminal_set_resume_sequence(enter_sequence);
    if (!host_terminal_write(enter_sequence, std::strlen(enter_sequence))) {
      host_terminal_set_restore_sequence(nullptr);
      why = "the terminal cannot be written";
      return false;
    }
    struct sigaction action {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previous_winch_);
    terminal_resized = false;
    // Keys typed from now on must not echo into the picture, nor Ctrl+C stop the run.
    host_terminal_raw(true);
    start_writer();
    return true;
  }

  void present(const ShownPicture& picture) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::memcpy(indices_, picture.indices, sizeof indices_);
      std::memcpy(colours_, picture.colours, sizeof colours_);
      fresh_ = true;
    }
    wake_.notify_one();
  }

  void end(int64_t) override {
    if (!running_) return;
    stop_writer();
    sigaction(SIGWINCH, &previous_winch_, nullptr);
    const std::string& leave = painter_->leave_sequence();
    host_terminal_write(leave.data(), leave.size());
    host_terminal_set_restore_sequence(nullptr);
    host_terminal_set_resume_sequence(nullptr);
  }

  bool is_live() const override { return true; }

 private:
  void start_writer() {
    stopping_ = false;
    fresh_ = false;
    // The signals sent to the process are for the main thread, whose handlers give the
    // terminal back: this thread only writes.
    const sigset_t blocked = main_thread_signals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    writer_ = std::thread([this] { write_pictures(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    running_ = true;
  }

  void stop_writer() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    running_ = false;
  }

  void write_pictures() {
    // Resizes arrive as a signal; without a new picture the wait still ends
    // now and then to redraw at the new size.
    constexpr auto resize_check = std::chrono::milliseconds(50);
    bool have_picture = false;
    bool resized = false;
    std::string out;
    for (;;) {
      bool changed = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, resize_check, [this] { return stopping_ || fresh_; });
        if (stopping_) return;
        if (fresh_) {
          std::memcpy(shown_indices_, indices_, sizeof shown_indices_);
          std::memcpy(shown_colours_, colours_, sizeof shown_colours_);
          fresh_ = false;
          have_picture = true;
          changed = true;
        }
      }
      // Both flags are taken, so a request is never left for later.
      const bool resize_seen = terminal_resized.exchange(false);
      const bool redraw_wanted = host_terminal_redraw_wanted();
      if (resize_seen || redraw_wanted) {
        resized = true;
        changed = true;
      }
      if (!have_picture || !changed) continue;
      out.clear();
      painter_->paint(shown_indices_, shown_colours_, resized, out);
      resized = false;
      if (!out.empty() && !host_terminal_write(out.data(), out.size())) return;
    }
  }

  std::unique_ptr<TerminalPainter> painter_;
  struct sigaction previous_winch_ {};
  bool running_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool fresh_ = false;
  uint8_t indices_[display_bytes] = {};
  uint8_t colours_[768] = {};

  // The writer thread's own.
  std::thread writer_;
  uint8_t shown_indices_[display_bytes] = {};
  uint8_t shown_colours_[768] = {};
};

}  // namespace

std::unique_ptr<TerminalPainter> make_half_block_painter() { return std::make_unique<HalfBlockPainter>(); }

std::unique_ptr<View> make_terminal_view() { return std::make_unique<TerminalView>(make_half_block_painter()); }

std::unique_ptr<View> make_pixel_terminal_view(const TerminalGraphicsFound& found) {
  return std::make_unique<TerminalView>(make_pixel_painter(found));
}
