// Whole runs of the viewer in real graphics terminals on a virtual X server of
// the test's own: xterm as a VT340 (sixel), mlterm (sixel) and kitty (its
// graphics protocol, on Mesa's software OpenGL), and tmux (passthrough
// allowed) and GNU screen in xterm. The file name is typed into
// the terminal's window; screenshots taken mid-run must each hold an exact
// k-scaled copy of one of the frames a headless run of the same sample
// recorded, compared at the DAC's 6-bit level (sixel registers are in
// percent, so only the 6-bit level comes back exact). A neighbouring frame
// differs in thousands of pixels, so a picture off by one frame, one pixel of
// place or one level of colour does not pass. Skipped where Xvfb, xdotool,
// import, the terminal or the multiplexer is missing; kitty also where it
// does not start.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "support/live_session.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

using live::Image;
using live::wait_until;

// Frames the recording holds: enough for the whole live run (it ends by the scripted key).
constexpr int frames_until_key = 700;

int32_t level(int32_t value) { return (value * 63 + 127) / 255; }

struct Box {
  int32_t left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;  // right and bottom inclusive
  bool empty() const { return right < 0; }
  void add(int32_t x, int32_t y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
};

struct Frame {
  std::string name;
  PngImage png;
  Box lit;  // the pixels not black at the 6-bit level
};

bool lit_at_6_bits(const uint8_t* rgb) { return level(rgb[0]) != 0 || level(rgb[1]) != 0 || level(rgb[2]) != 0; }

struct Match {
  bool exact = false;
  std::string frame;
  int32_t k = 0, x = 0, y = 0;
  int64_t fewest_wrong = INT64_MAX;  // the fewest wrong components of any copy tried
  int32_t lit_width = 0, lit_height = 0;  // what the screenshot shows lit
};

// Looks for a frame scaled by a whole k whose lit pixels cover what is lit in
// the screenshot, then compares every component of the copy at the 6-bit level.
Match find_frame(const Image& shot, const std::vector<Frame>& frames) {
  Box shown;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (lit_at_6_bits(shot.at(x, y))) shown.add(x, y);
    }
  }
  Match match;
  if (shown.empty()) return match;
  match.lit_width = shown.right - shown.left + 1;
  match.lit_height = shown.bottom - shown.top + 1;
  for (const Frame& frame : frames) {
    if (frame.lit.empty()) continue;
    const int32_t width = frame.lit.right - frame.lit.left + 1, height = frame.lit.bottom - frame.lit.top + 1;
    for (int32_t k = 1; k <= 4; ++k) {
      if (shown.right - shown.left + 1 != width * k || shown.bottom - shown.top + 1 != height * k) continue;
      const int32_t x0 = shown.left - frame.lit.left * k, y0 = shown.top - frame.lit.top * k;
      if (x0 < 0 || y0 < 0 || x0 + 320 * k > shot.width || y0 + 200 * k > shot.height) continue;
      int64_t wrong = 0;
      for (int32_t y = 0; y < 200 * k; ++y) {
        for (int32_t x = 0; x < 320 * k; ++x) {
          const uint8_t* colour = &frame.png.palette[frame.png.indices[(y / k) * 320 + x / k] * 3];
          const uint8_t* pixel = shot.at(x0 + x, y0 + y);
          for (int c = 0; c < 3; ++c) wrong += level(pixel[c]) != level(colour[c]);
        }
      }
      match.fewest_wrong = std::min(match.fewest_wrong, wrong);
      if (wrong == 0) {
        match.exact = true;
        match.frame = frame.name;
        match.k = k;
        match.x = x0;
        match.y = y0;
        return match;
      }
    }
  }
  return match;
}

// What the viewer runs inside, in the terminal.
enum class Multiplexer { none, tmux, screen };

struct GraphicsTerminal {
  const char* name;
  const char* program;
  const char* window_class;
  // The arguments before the command it runs.
  std::vector<std::string> arguments;
  bool may_not_start;  // skipped, with the reason, where its window does not come up
  Multiplexer inside;
};

std::ostream& operator<<(std::ostream& out, const GraphicsTerminal& t) { return out << t.name; }

const GraphicsTerminal graphics_terminals[] = {
    {"XtermAsVt340", "xterm", "xterm",
     {"-ti", "vt340", "-bg", "black", "-fg", "white", "-geometry", "160x60+0+0", "-e"}, false, Multiplexer::none},
    {"TmuxInXtermAsVt340", "xterm", "xterm",
     {"-ti", "vt340", "-bg", "black", "-fg", "white", "-geometry", "160x60+0+0", "-e"}, false, Multiplexer::tmux},
    {"ScreenInXtermAsVt340", "xterm", "xterm",
     {"-ti", "vt340", "-bg", "black", "-fg", "white", "-geometry", "160x60+0+0", "-e"}, false,
     Multiplexer::screen},
    {"Mlterm", "mlterm", "mlterm", {"-g", "110x40+0+0", "-b", "black", "-f", "white", "--sb=false", "-e"}, false,
     Multiplexer::none},
    {"Kitty", "kitty", "kitty",
     {"-o", "initial_window_width=1100", "-o", "initial_window_height=700", "-o", "remember_window_size=no"},
     true, Multiplexer::none},
};

class GraphicsTerminalRun : public testing::TestWithParam<GraphicsTerminal> {
 protected:
  void SetUp() override {
    xdotool_ = live::find_program("xdotool");
    import_ = live::find_program("import");
    terminal_ = live::find_program(GetParam().program);
    if (xdotool_.empty() || import_.empty()) GTEST_SKIP() << "needs xdotool and import";
    if (terminal_.empty()) GTEST_SKIP() << "needs " << GetParam().program;
    if (GetParam().inside == Multiplexer::tmux) {
      tmux_ = live::find_program("tmux");
      if (tmux_.empty()) GTEST_SKIP() << "needs tmux";
    }
    if (GetParam().inside == Multiplexer::screen) {
      screen_ = live::find_program("screen");
      if (screen_.empty()) GTEST_SKIP() << "needs GNU screen";
    }
    LIVE_START_X_SERVER_OR_SKIP(server_);
    folder_ = make_temp_directory();
    write_file(folder_ + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  }

  void TearDown() override {
    if (!tmux_.empty() && !folder_.empty()) {
      RunOptions options;
      options.timeout_seconds = 20;
      run_program({tmux_, "-S", folder_ + "/tmux.socket", "kill-server"}, options);
    }
  }

  void record_headless() {
    RunOptions options;
    options.stdin_bytes = "torus.v10\n";
    options.working_directory = folder_;
    options.env = {{"LORQUITH_DISPLAY", "none"},
                   {"LORQUITH_FRAMES", std::to_string(frames_until_key)},
                   {"LORQUITH_RECORD", "recorded/"}};
    options.timeout_seconds = 120;
    const RunResult result = run_program({LORQUITH_BINARY}, options);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    for (const std::string& name : folder_entries(folder_ + "/recorded")) {
      Frame frame{name, read_png(folder_ + "/recorded/" + name), {}};
      for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
          if (lit_at_6_bits(&frame.png.palette[frame.png.indices[y * 320 + x] * 3])) frame.lit.add(x, y);
        }
      }
      frames_.push_back(std::move(frame));
    }
    ASSERT_EQ(frames_.size(), static_cast<size_t>(frames_until_key + 1));
  }

  std::string x_command(const std::vector<std::string>& command) {
    return server_.client(command);
  }

  bool screenshot(Image& image) {
    return live::parse_ppm(x_command({import_, "-window", "root", "-depth", "8", "ppm:-"}), image);
  }

  // The viewer in the terminal, run as a user would; the script keeps the
  // window open after it, with the exit status in a file.
  void start_terminal() {
    write_file(folder_ + "/run.sh",
               "cd '" + folder_ + "'\n"
               "LORQUITH_DISPLAY=terminal LORQUITH_FRAMES=" + std::to_string(frames_until_key) + " '" +
                   LORQUITH_BINARY + "' 2> err.txt\n"
               "echo $? > status.partial && mv status.partial status\n"
               "sleep 600\n");
    live::Child::Setup setup;
    setup.command = {terminal_};
    setup.command.insert(setup.command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    if (GetParam().inside == Multiplexer::tmux) {
      // No status line: the pane is the whole window, and nothing but the picture is lit.
      write_file(folder_ + "/tmux.conf", "set -g allow-passthrough on\nset -g status off\n");
      setup.command.insert(setup.command.end(), {tmux_, "-S", folder_ + "/tmux.socket", "-f",
                                                 folder_ + "/tmux.conf", "new-session", "sh " + folder_ + "/run.sh"});
    } else if (GetParam().inside == Multiplexer::screen) {
      // No greeting to dismiss, no status line, and the session ends with the
      // window instead of lingering detached; its socket in the test's folder.
      write_file(folder_ + "/screenrc", "startup_message off\nhardstatus off\nautodetach off\n");
      setup.command.insert(setup.command.end(), {screen_, "-c", folder_ + "/screenrc", "sh", folder_ + "/run.sh"});
    } else {
      setup.command.insert(setup.command.end(), {"sh", folder_ + "/run.sh"});
    }
    setup.environment = live::base_environment();
    setup.environment.push_back("DISPLAY=" + server_.display());
    setup.environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    // The terminals' own settings and caches stay in the test's folder.
    setup.environment.push_back("HOME=" + folder_);
    setup.environment.push_back("SCREENDIR=" + folder_ + "/screens");
    setup.working_directory = folder_;
    setup.out_path = folder_ + "/terminal-out.txt";
    setup.err_path = folder_ + "/terminal-err.txt";
    ASSERT_TRUE(terminal_child_.start(setup));
  }

  std::string find_window() {
    const std::string found = x_command({xdotool_, "search", "--sync", "--onlyvisible", "--class", GetParam().window_class});
    return found.substr(0, found.find('\n'));
  }

  live::XServer server_;
  live::Child terminal_child_;
  std::string folder_, xdotool_, import_, terminal_, tmux_, screen_;
  std::vector<Frame> frames_;
};

TEST_P(GraphicsTerminalRun, ScreenshotsHoldExactScaledCopiesOfRecordedFrames) {
  record_headless();
  start_terminal();
  const std::string window = find_window();
  if (window.empty()) {
    const std::string why = read_file(folder_ + "/terminal-err.txt");
    if (GetParam().may_not_start) GTEST_SKIP() << GetParam().program << " did not start here: " << why.substr(0, 300);
    FAIL() << "no window: " << why.substr(0, 300);
  }
  x_command({xdotool_, "windowfocus", "--sync", window});
  // The prompt comes up first; the name typed too soon would be lost to no one: it waits in the terminal.
  live::pause_ms(1000);
  x_command({xdotool_, "type", "--delay", "20", "torus.v10\n"});

  // Screenshots until three show exact copies; each has until the run ends to come.
  std::vector<Match> matches;
  Match last;
  int32_t screenshots = 0;
  wait_until(
      [&] {
        Image shot;
        if (!screenshot(shot)) return false;
        ++screenshots;
        last = find_frame(shot, frames_);
        if (last.exact) {
          matches.push_back(last);
          live::pause_ms(300);
        }
        return matches.size() >= 3 || live::file_exists(folder_ + "/status");
      },
      30000);
  ASSERT_GE(matches.size(), 3u) << "of " << screenshots << " screenshots; the last lit " << last.lit_width << "x"
                                << last.lit_height << ", its closest copy of a frame had " << last.fewest_wrong
                                << " wrong components; " << read_file(folder_ + "/err.txt");
  for (const Match& match : matches) {
    SCOPED_TRACE(match.frame);
    EXPECT_GE(match.k, 2) << "the window has room for k = 3";
    EXPECT_EQ(match.k, matches[0].k);
    EXPECT_EQ(match.x, matches[0].x);
    EXPECT_EQ(match.y, matches[0].y);
  }
  EXPECT_NE(matches.front().frame, matches.back().frame) << "the picture moves";

  // The run ends by itself on its scripted key, normally.
  ASSERT_TRUE(wait_until([&] { return live::file_exists(folder_ + "/status"); }, 60000));
  EXPECT_EQ(read_file(folder_ + "/status"), "0\n") << read_file(folder_ + "/err.txt");
  EXPECT_EQ(read_file(folder_ + "/err.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Terminals, GraphicsTerminalRun, testing::ValuesIn(graphics_terminals),
                         [](const testing::TestParamInfo<GraphicsTerminal>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
