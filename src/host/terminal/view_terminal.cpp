// The picture in the terminal the program runs in: the alternate screen, the
// cursor hidden, and what a painter draws: half-block cells in 24-bit colour,
// the 256-colour set or the 16 standard colours as TERM and COLORTERM tell
// (none on a dumb terminal), or pixels (terminal_pixels.cpp); redrawn whole
// when the terminal is resized. A thread of its own writes the output, always
// of the newest picture, so a slow link drops pictures instead of holding up
// the clock or filling up with stale ones. Where the painter asks the terminal
// after each picture, at most two pictures are on their way: the next waits
// for the answer to the one before last (or for a second without one), and the
// view reads the keys itself to take the answers out of them.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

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
#include "host/terminal/graphics/answer_split.h"
#include "host/terminal/host_terminal.h"
#include "host/terminal/terminal_painter.h"
#include "host/terminal/terminal_picture.h"
#include "record/view.h"
#include "pc/pc.h"

namespace {

// Entering: the alternate screen (which saves the cursor), cursor hidden.
constexpr const char* enter_sequence = "\x1b[?1049h\x1b[?25l";
std::atomic<bool> terminal_resized{false};

using Clock = std::chrono::steady_clock;
constexpr int64_t pictures_in_flight = 2;
// A terminal that takes longer than this to answer is not waited for.
constexpr auto answer_timeout = std::chrono::seconds(1);
// Three timeouts in a row: the terminal does not answer, and is asked no more.
constexpr int32_t timeouts_before_giving_up = 3;
// The start of an answer that stays cut off this long was typed.
constexpr auto held_key_wait = std::chrono::milliseconds(100);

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
    reads_keys_ = painter_->asks_for_answers();
    start_writer();
    return true;
  }

  bool reads_terminal_keys() const override { return reads_keys_; }

  bool take_key(int32_t& character) override {
    if (!reads_keys_) return false;
    read_input();
    if (key_at_ >= keys_.size()) return false;
    character = static_cast<unsigned char>(keys_[key_at_++]);
    if (key_at_ == keys_.size()) {
      keys_.clear();
      key_at_ = 0;
    }
    return true;
  }

  void idle() override {
    if (reads_keys_) read_input();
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
    wait_for_answers();
    sigaction(SIGWINCH, &previous_winch_, nullptr);
    const std::string& leave = painter_->leave_sequence();
    host_terminal_write(leave.data(), leave.size());
    host_terminal_set_restore_sequence(nullptr);
    host_terminal_set_resume_sequence(nullptr);
  }

  bool is_live() const override { return true; }

 private:
  // Reads what the terminal sent so far: answers counted for the writer, keys kept.
  void read_input() {
    const int terminal = host_keys_descriptor();
    for (;;) {
      pollfd request{terminal, POLLIN, 0};
      if (poll(&request, 1, 0) != 1 || (request.revents & POLLIN) == 0) break;
      char buffer[256];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      last_input_ = Clock::now();
      const int32_t answers = split_.take(buffer, static_cast<size_t>(got), keys_);
      if (answers > 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          answered_ += answers;
          answers_came_ = true;
          host_terminal_answers_owed(-answers);
        }
        wake_.notify_one();
      }
    }
    if (split_.holding() && Clock::now() - last_input_ >= held_key_wait) split_.release(keys_);
  }

  // The pictures sent are shown before the terminal is given back, and their
  // answers do not reach the shell as typed text.
  void wait_for_answers() {
    if (!reads_keys_) return;
    const auto limit = Clock::now() + answer_timeout;
    while (sent_ > answered_ && Clock::now() < limit) {
      pollfd request{host_keys_descriptor(), POLLIN, 0};
      poll(&request, 1, 20);
      read_input();
    }
  }

  // Whether the next picture may go: fewer than two unanswered, or the oldest
  // unanswered waited for long enough.
  bool may_send(int64_t answered) {
    if (!asks_) return true;
    if (answered >= sent_) {
      sent_ = answered;  // late answers of pictures given up on
      return true;
    }
    if (answered > answered_seen_) {
      answered_seen_ = answered;
      timeouts_ = 0;
    }
    if (sent_ - answered < pictures_in_flight) return true;
    if (Clock::now() - sent_at_[answered % pictures_in_flight] < answer_timeout) return false;
    host_terminal_answers_owed(answered - sent_);
    sent_ = answered;
    if (++timeouts_ >= timeouts_before_giving_up) asks_ = false;
    return true;
  }

  void start_writer() {
    stopping_ = false;
    fresh_ = false;
    answers_came_ = false;
    answered_ = 0;
    sent_ = 0;
    answered_seen_ = 0;
    timeouts_ = 0;
    asks_ = reads_keys_;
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
    bool unsent = false;  // a picture or a redraw waits to be written
    std::string out;
    for (;;) {
      int64_t answered = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, resize_check, [this] { return stopping_ || fresh_ || answers_came_; });
        if (stopping_) return;
        answers_came_ = false;
        answered = answered_;
        // While the terminal is behind, a newer picture takes the place of the one not sent.
        if (fresh_) {
          std::memcpy(shown_indices_, indices_, sizeof shown_indices_);
          std::memcpy(shown_colours_, colours_, sizeof shown_colours_);
          fresh_ = false;
          have_picture = true;
          unsent = true;
        }
      }
      // Both flags are taken, so a request is never left for later.
      const bool resize_seen = terminal_resized.exchange(false);
      const bool redraw_wanted = host_terminal_redraw_wanted();
      if (resize_seen || redraw_wanted) {
        resized = true;
        unsent = true;
      }
      // While the run was stopped the shell may have read the answers.
      if (redraw_wanted && sent_ > answered) {
        host_terminal_answers_owed(answered - sent_);
        sent_ = answered;
      }
      if (!have_picture || !unsent || !may_send(answered)) continue;
      out.clear();
      painter_->paint(shown_indices_, shown_colours_, resized, out);
      resized = false;
      unsent = false;
      if (out.empty()) continue;
      if (asks_) {
        painter_->append_answer_query(out);
        sent_at_[sent_ % pictures_in_flight] = Clock::now();
        ++sent_;
        host_terminal_answers_owed(1);
      }
      if (!host_terminal_write(out.data(), out.size())) return;
    }
  }

  std::unique_ptr<TerminalPainter> painter_;
  struct sigaction previous_winch_ {};
  bool running_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool fresh_ = false;
  bool answers_came_ = false;
  int64_t answered_ = 0;  // answers read by the main thread
  uint8_t indices_[display_bytes] = {};
  uint8_t colours_[768] = {};

  // The main thread's own: the keys read, with the answers taken out.
  bool reads_keys_ = false;
  AnswerSplit split_;
  std::string keys_;
  size_t key_at_ = 0;
  Clock::time_point last_input_;

  // The writer thread's own (and the main thread's once it has stopped).
  std::thread writer_;
  bool asks_ = false;
  int64_t sent_ = 0;  // pictures followed by a question
  int64_t answered_seen_ = 0;
  int32_t timeouts_ = 0;
  Clock::time_point sent_at_[pictures_in_flight];
  uint8_t shown_indices_[display_bytes] = {};
  uint8_t shown_colours_[768] = {};
};

}  // namespace

std::unique_ptr<TerminalPainter> make_half_block_painter() { return std::make_unique<HalfBlockPainter>(); }

std::unique_ptr<View> make_terminal_view() { return std::make_unique<TerminalView>(make_half_block_painter()); }

std::unique_ptr<View> make_pixel_terminal_view(const TerminalGraphicsFound& found) {
  return std::make_unique<TerminalView>(make_pixel_painter(found));
}
