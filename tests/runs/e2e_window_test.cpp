// Whole runs of the viewer in a real window, on a virtual X server of the
// test's own: the file name on a standard input that stays open (so no key
// comes from it), the window's screenshot compared with the frames the run
// drew (recorded beside it as PNG files), and the run ended by a key, by the
// close button, by the window being destroyed and by its display going away;
// and displays that never answer. Skipped where Xvfb, xdotool or ImageMagick's
// import is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/window/window_layout.h"
#include "support/live_session.h"
#include "support/recorded_media.h"
#include "support/test_support.h"
#include "vga/fades.h"

namespace {

using live::wait_until;

using live::Image;

std::array<uint8_t, 3> builtin_colour(uint8_t index) {
  std::array<uint8_t, 3> colour{};
  for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>((builtin_palette[index * 3 + c] * 255 + 31) / 63);
  return colour;
}

// How far a screenshot is from a drawn frame shown in the builtin palette:
// the picture pixels whose centre, where the layout puts it, has another colour.
int32_t pixels_differing(const Image& image, const WindowLayout& layout, const std::vector<uint8_t>& indices) {
  int32_t differing = 0;
  for (int y = 0; y < 200; ++y) {
    const int shown_y = layout.y + static_cast<int>((y + 0.5) * layout.height / 200);
    for (int x = 0; x < 320; ++x) {
      const int shown_x = layout.x + static_cast<int>((x + 0.5) * layout.width / 320);
      const std::array<uint8_t, 3> expected = builtin_colour(indices[y * 320 + x]);
      const uint8_t* pixel = image.at(shown_x, shown_y);
      differing += pixel[0] != expected[0] || pixel[1] != expected[1] || pixel[2] != expected[2];
    }
  }
  return differing;
}

class WindowWholeRun : public testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = live::find_program("xdotool");
    import_ = live::find_program("import");
    if (xdotool_.empty() || import_.empty()) GTEST_SKIP() << "needs xdotool and import";
    LIVE_START_X_SERVER_OR_SKIP(server_);
    folder_ = make_temp_directory();
    write_file(folder_ + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  }

  // Starts the viewer with the file name typed and its standard input kept open.
  void start_viewer(const std::vector<std::string>& settings, const std::string& display = "") {
    live::Child::Setup setup;
    setup.command = {LORQUITH_BINARY};
    setup.environment = live::base_environment();
    setup.environment.push_back("DISPLAY=" + (display.empty() ? server_.display() : display));
    setup.environment.insert(setup.environment.end(), settings.begin(), settings.end());
    setup.working_directory = folder_;
    setup.out_path = folder_ + "/out.txt";
    setup.err_path = folder_ + "/err.txt";
    ASSERT_TRUE(viewer_.start(setup));
    ASSERT_TRUE(viewer_.type("torus.v10\n"));
  }

  std::string x_command(const std::vector<std::string>& command) {
    return server_.client(command);
  }

  std::string find_window() {
    const std::string found = x_command({xdotool_, "search", "--sync", "--name", "^Lorquith$"});
    return found.substr(0, found.find('\n'));
  }

  bool screenshot(const std::string& window, Image& image) {
    return live::parse_ppm(x_command({import_, "-window", window, "-depth", "8", "ppm:-"}), image);
  }

  // The drawn frames recorded so far, by name. While the run records, they are
  // in its staging folder beside "frames", written in order: each but the
  // newest is complete.
  const std::map<std::string, std::vector<uint8_t>>& recorded_frames() {
    for (const std::string& staging : folder_entries(folder_)) {
      if (staging.rfind(".frames.partial-", 0) != 0) continue;
      std::vector<std::string> names = folder_entries(folder_ + "/" + staging);
      if (!names.empty()) names.pop_back();
      for (const std::string& name : names) {
        if (frames_.count(name) != 0 || name.find(".png") != name.size() - 4) continue;
        frames_[name] = read_png(folder_ + "/" + staging + "/" + name).indices;
      }
    }
    return frames_;
  }

  // Takes screenshots until one shows a drawn frame of the object in the
  // builtin palette (the fade-in over), everywhere but at a few pixels.
  void expect_shows_a_drawn_frame(const std::string& window, Image& image) {
    int32_t best = 64000;
    const bool shown = wait_until(
        [&] {
          if (!screenshot(window, image)) return false;
          const WindowLayout layout = window_layout(image.width, image.height);
          for (const auto& [name, indices] : recorded_frames()) {
            if (std::count(indices.begin(), indices.end(), 0) > 64000 - 2000) continue;  // hardly anything drawn
            best = std::min(best, pixels_differing(image, layout, indices));
          }
          return best <= 64;
        },
        20000);
    EXPECT_TRUE(shown) << "closest of " << frames_.size() << " drawn frames differs at " << best
                       << " of 64000 pixels, at " << image.width << "x" << image.height;
  }

  void expect_sharp_and_letterboxed(const Image& image) {
    const WindowLayout layout = window_layout(image.width, image.height);
    std::set<std::array<uint8_t, 3>> palette;
    for (int index = 0; index < 256; ++index) palette.insert(builtin_colour(static_cast<uint8_t>(index)));
    int32_t bars_lit = 0, object_pixels = 0, blended = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* pixel = image.at(x, y);
        const bool black = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        const bool inside = x >= layout.x && x < layout.x + layout.width && y >= layout.y && y < layout.y + layout.height;
        if (!inside) {
          bars_lit += !black;
        } else if (!black) {
          ++object_pixels;
          blended += palette.count({pixel[0], pixel[1], pixel[2]}) == 0;
        }
      }
    }
    EXPECT_EQ(bars_lit, 0) << "the bars are black";
    ASSERT_GT(object_pixels, 10000) << "the object is there";
    // A whole-number enlargement then a shrink by less than half blends at
    // most one output row or column at each picture pixel's edge; a smooth
    // scale of the 320x200 picture blends nearly every pixel of a shaded surface.
    EXPECT_LT(blended * 2, object_pixels) << blended << " of " << object_pixels << " object pixels blended";
  }

  live::XServer server_;
  live::Child viewer_;
  std::string folder_, xdotool_, import_;
  std::map<std::string, std::vector<uint8_t>> frames_;
};

TEST_F(WindowWholeRun, ShowsTheObjectSharpAt4to3AndEndsOnAKeyAfterTheFade) {
  start_viewer({"LORQUITH_DISPLAY=window", "LORQUITH_RECORD=frames"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty());
  Image image;
  expect_shows_a_drawn_frame(window, image);
  EXPECT_EQ(image.width, 960);
  EXPECT_EQ(image.height, 720);
  expect_sharp_and_letterboxed(image);

  // A window of another shape: bars at the sides, the picture still 4:3 (the
  // window stays within the server's screen, which is all a screenshot sees).
  x_command({xdotool_, "windowsize", "--sync", window, "1000", "600"});
  expect_shows_a_drawn_frame(window, image);
  EXPECT_EQ(image.width, 1000);
  EXPECT_EQ(image.height, 600);
  expect_sharp_and_letterboxed(image);

  x_command({xdotool_, "windowfocus", "--sync", window});
  const auto key_sent = live::Clock::now();
  x_command({xdotool_, "key", "a"});
  EXPECT_EQ(viewer_.wait_exit(20000), 0) << read_file(folder_ + "/err.txt");
  // The fade-out runs on the display's refreshes: 64 of them, at least 0.9 s.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(live::Clock::now() - key_sent).count(), 850);
  EXPECT_EQ(read_file(folder_ + "/err.txt"), "");
  EXPECT_NE(read_file(folder_ + "/out.txt").find("Enter the filename"), std::string::npos);
  for (const std::string& name : folder_entries(folder_ + "/frames")) {
    EXPECT_EQ(name.find("frame-"), 0u) << "only complete frames: " << name;
  }
}

TEST_F(WindowWholeRun, ClosingTheWindowEndsTheRun) {
  start_viewer({"LORQUITH_DISPLAY=window"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty());
  live::pause_ms(500);
  ASSERT_TRUE(live::request_close(server_.display(), window));
  EXPECT_EQ(viewer_.wait_exit(20000), 0) << read_file(folder_ + "/err.txt");
}

// Destroyed from outside (xdotool windowclose): every request on it then
// fails, and must not end the program from the window's thread.
TEST_F(WindowWholeRun, AWindowDestroyedFromOutsideEndsTheRunAsAClose) {
  start_viewer({"LORQUITH_DISPLAY=window"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty());
  live::pause_ms(500);
  x_command({xdotool_, "windowclose", window});
  EXPECT_EQ(viewer_.wait_exit(20000), 0) << read_file(folder_ + "/err.txt");
}

// The display goes away mid-run: the server ends, or the window's connection
// is killed from outside (as xkill does). The run ends as if the window were
// closed, says so in words of its own, and the recording is whole.
enum class DisplayFault { server_killed, connection_killed };

class DisplayGoingAway : public WindowWholeRun, public testing::WithParamInterface<DisplayFault> {};

TEST_P(DisplayGoingAway, EndsTheRunCleanlyAndKeepsTheRecording) {
  start_viewer({"LORQUITH_DISPLAY=window", "LORQUITH_RECORD=run.gif"});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty());
  live::pause_ms(700);
  if (GetParam() == DisplayFault::server_killed) {
    kill(server_.pid(), SIGTERM);
  } else {
    x_command({xdotool_, "windowkill", window});
  }
  EXPECT_EQ(viewer_.wait_exit(30000), 0) << read_file(folder_ + "/err.txt");
  EXPECT_EQ(read_file(folder_ + "/err.txt"), "lorquith: the connection to the display " + server_.display() +
                                                 " was lost; the window is gone and the run ends as if it had been closed\n");
  EXPECT_FALSE(decode_gif(folder_ + "/run.gif").empty());
  EXPECT_EQ(folder_entries(folder_), (std::vector<std::string>{"err.txt", "out.txt", "run.gif", "torus.v10"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, DisplayGoingAway,
                         testing::Values(DisplayFault::server_killed, DisplayFault::connection_killed),
                         [](const testing::TestParamInfo<DisplayFault>& info) {
                           return info.param == DisplayFault::server_killed ? "ServerKilled" : "ConnectionKilled";
                         });

// Listens as X server :N on the abstract socket Xlib tries first, accepts
// every connection and never answers; -1 when no free number was found.
int listen_as_silent_x_server(int& number) {
  for (number = 3100; number < 3200; ++number) {
    if (live::file_exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener, 8) == 0) return listener;
    close(listener);
  }
  return -1;
}

// A display that accepts the connection and never answers: the window's start
// is given up with a message, and the run goes on with no view and ends.
enum class DisplaySilence { server_stopped, socket_silent };

class DisplayNeverAnswering : public WindowWholeRun, public testing::WithParamInterface<DisplaySilence> {};

TEST_P(DisplayNeverAnswering, IsGivenUpWithAMessageAndTheRunGoesOn) {
  std::string display = server_.display();
  int listener = -1;
  if (GetParam() == DisplaySilence::server_stopped) {
    kill(server_.pid(), SIGSTOP);
  } else {
    int number = 0;
    listener = listen_as_silent_x_server(number);
    ASSERT_GE(listener, 0);
    display = ":" + std::to_string(number);
  }
  const auto started = live::Clock::now();
  start_viewer({"LORQUITH_DISPLAY=window", "LORQUITH_RECORD=run.gif"}, display);
  // No key can come from anywhere once the window is given up: the run ends by itself.
  viewer_.close_stdin();
  EXPECT_EQ(viewer_.wait_exit(60000), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(live::Clock::now() - started).count(), 40);
  EXPECT_EQ(read_file(folder_ + "/err.txt"),
            "lorquith: cannot show a window: the display " + display + " does not answer (waited 10 s); showing nothing\n");
  EXPECT_FALSE(decode_gif(folder_ + "/run.gif").empty());
  if (listener >= 0) close(listener);
}

INSTANTIATE_TEST_SUITE_P(Silences, DisplayNeverAnswering,
                         testing::Values(DisplaySilence::server_stopped, DisplaySilence::socket_silent),
                         [](const testing::TestParamInfo<DisplaySilence>& info) {
                           return info.param == DisplaySilence::server_stopped ? "ServerStopped" : "SocketSilent";
                         });

TEST_F(WindowWholeRun, AutoChoosesTheWindowWhereADisplayIsSet) {
  start_viewer({});
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << read_file(folder_ + "/err.txt");
  x_command({xdotool_, "windowfocus", "--sync", window});
  x_command({xdotool_, "key", "a"});
  EXPECT_EQ(viewer_.wait_exit(20000), 0) << read_file(folder_ + "/err.txt");
}

}  // namespace
