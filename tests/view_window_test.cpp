// A real window on a virtual X display: what it shows, compared with the
// picture presented, before and after a resize; and keys and the close button
// arriving as keys. Skipped where Xvfb, xdotool or ImageMagick's import is missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_layout.h"
#include "support/test_support.h"
#include "tools/test_picture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string output;

  bool start(const std::vector<std::string>& command, const std::string& display, int keep_fd = -1) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    std::vector<std::string> environment;
    std::string sanitizer_options;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) == 0) sanitizer_options = *entry + 13;
      else if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
        environment.emplace_back(*entry);
    }
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    // The desktop's GL and D-Bus libraries leak a few hundred bytes, and SDL
    // unloads GL before the leak check can name it; under the sanitizers the
    // window's programs run without the leak check.
    environment.push_back("ASAN_OPTIONS=" + sanitizer_options + (sanitizer_options.empty() ? "" : ":") +
                          "detect_leaks=0");
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDIN_FILENO);
      dup2(keep_fd >= 0 ? null_fd : pipe_fds[1], STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      if (keep_fd >= 0) dup2(pipe_fds[1], keep_fd);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    return pid > 0;
  }

  // Reads until the output holds the text, for up to the given time.
  bool wait_for(const std::string& text, int milliseconds) {
    const auto limit = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (output.find(text) == std::string::npos) {
      if (Clock::now() > limit) return false;
      pollfd request{out, POLLIN, 0};
      if (poll(&request, 1, 20) == 1) {
        char buffer[1024];
        const ssize_t got = read(out, buffer, sizeof buffer);
        if (got > 0) output.append(buffer, static_cast<size_t>(got));
        if (got == 0) return output.find(text) != std::string::npos;
      }
    }
    return true;
  }

  // The exit status, waiting up to the given time; -1 when it had to be killed.
  int wait_exit(int milliseconds) {
    const auto limit = Clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > limit) {
        stop();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }

  ~Child() {
    stop();
    if (out >= 0) close(out);
  }
};

// An RGB screenshot.
struct Image {
  int width = 0, height = 0;
  std::string pixels;
  const uint8_t* at(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (static_cast<size_t>(y) * width + x);
  }
};

bool parse_ppm(const std::string& bytes, Image& image) {
  int maximum = 0, consumed = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &consumed) != 3) return false;
  if (maximum != 255) return false;
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t size = static_cast<size_t>(image.width) * image.height * 3;
  if (bytes.size() < start + size) return false;
  image.pixels = bytes.substr(start, size);
  return true;
}

class WindowOnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = find_program("Xvfb");
    xdotool_ = find_program("xdotool");
    import_ = find_program("import");
    if (xvfb.empty() || xdotool_.empty() || import_.empty()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
    // Xvfb picks a free display number itself and writes it to the pipe.
    constexpr int number_fd = 9;
    ASSERT_TRUE(server_.start({xvfb, "-displayfd", std::to_string(number_fd), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"},
                              "", number_fd));
    ASSERT_TRUE(server_.wait_for("\n", 15000)) << "Xvfb did not start";
    display_ = ":" + server_.output.substr(0, server_.output.find('\n'));
  }

  std::string run(const std::vector<std::string>& command) {
    RunOptions options;
    options.env = {{"DISPLAY", display_}};
    options.timeout_seconds = 20;
    return run_program(command, options).out;
  }

  // Starts the driver and waits for its window; the window's id.
  std::string open_window(Child& driver, int keys) {
    EXPECT_TRUE(driver.start({VIEW_DRIVER_BINARY, "window", std::to_string(keys)}, display_));
    EXPECT_TRUE(driver.wait_for("shown\n", 20000)) << driver.output;
    std::string id = run({xdotool_, "search", "--sync", "--name", "^Lorquith$"});
    id = id.substr(0, id.find('\n'));
    EXPECT_FALSE(id.empty());
    return id;
  }

  bool screenshot(const std::string& window, Image& image) {
    return parse_ppm(run({import_, "-window", window, "-depth", "8", "ppm:-"}), image);
  }

  Child server_;
  std::string display_, xdotool_, import_;
};

// The test picture's centre of every block, and its stripes, where the layout puts them.
void expect_shows_test_picture(const Image& image, const WindowLayout& layout) {
  uint8_t indices[64000], colours[768];
  make_test_picture(indices, colours);
  // Bars black.
  for (int y = 0; y < image.height; y += 7) {
    for (int x = 0; x < image.width; x += 5) {
      if (x >= layout.x && x < layout.x + layout.width && y >= layout.y && y < layout.y + layout.height) continue;
      const uint8_t* pixel = image.at(x, y);
      ASSERT_EQ(pixel[0] + pixel[1] + pixel[2], 0) << "bar at " << x << "," << y;
    }
  }
  auto shown_x = [&](double source_x) { return layout.x + static_cast<int>(source_x * layout.width / 320); };
  auto shown_y = [&](double source_y) { return layout.y + static_cast<int>(source_y * layout.height / 200); };
  for (int block = 0; block < 32; ++block) {
    const int x = shown_x((block % 8) * test_block_width + test_block_width / 2.0);
    const int y = shown_y((block / 8) * test_block_height + test_block_height / 2.0);
    uint8_t expected[3];
    test_block_colour(block, expected);
    const uint8_t* pixel = image.at(x, y);
    EXPECT_EQ(pixel[0], expected[0]) << "block " << block;
    EXPECT_EQ(pixel[1], expected[1]) << "block " << block;
    EXPECT_EQ(pixel[2], expected[2]) << "block " << block;
  }
  // Sharp pixels: across single-pixel stripes, at least a third of the output
  // rows and columns are one stripe's colour, not a blend; a plain smooth
  // scale blends nearly all of them.
  auto pure = [](const uint8_t* pixel) {
    return (pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255) || (pixel[0] == 16 && pixel[1] == 16 && pixel[2] == 16);
  };
  int pure_rows = 0, rows = 0;
  for (int y = shown_y(test_stripe_top + 2); y < shown_y(198); ++y, ++rows) pure_rows += pure(image.at(shown_x(80), y));
  EXPECT_GE(pure_rows * 3, rows) << pure_rows << " of " << rows << " rows unblended";
  int pure_columns = 0, columns = 0;
  for (int x = shown_x(162); x < shown_x(318); ++x, ++columns) pure_columns += pure(image.at(x, shown_y(150)));
  EXPECT_GE(pure_columns * 3, columns) << pure_columns << " of " << columns << " columns unblended";
}

TEST_F(WindowOnXvfb, ShowsThePictureSharpAt4to3AndLetterboxedAfterAResize) {
  Child driver;
  const std::string window = open_window(driver, 1);
  Image image;
  ASSERT_TRUE(screenshot(window, image));
  EXPECT_EQ(image.width, 960);
  EXPECT_EQ(image.height, 720);
  expect_shows_test_picture(image, window_layout(image.width, image.height));

  const struct {
    int width, height;
  } sizes[] = {{1000, 600}, {500, 700}, {1100, 825}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    run({xdotool_, "windowsize", "--sync", window, std::to_string(size.width), std::to_string(size.height)});
    // The redraw after the resize.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(screenshot(window, image));
    ASSERT_EQ(image.width, size.width);
    ASSERT_EQ(image.height, size.height);
    expect_shows_test_picture(image, window_layout(image.width, image.height));
  }
}

TEST_F(WindowOnXvfb, KeyPressesArriveAsConsoleCharacters) {
  Child driver;
  const std::string window = open_window(driver, 6);
  run({xdotool_, "windowfocus", "--sync", window});
  const struct {
    const char* key;
    const char* expected;
  } keys[] = {{"a", "key 97\n"}, {"shift+a", "key 65\n"}, {"Return", "key 13\n"},
              {"ctrl+c", "key 3\n"}, {"Escape", "key 27\n"}, {"Left", "key 0\n"}};
  for (const auto& key : keys) {
    run({xdotool_, "key", key.key});
    EXPECT_TRUE(driver.wait_for(key.expected, 5000)) << key.key << ": " << driver.output;
  }
  EXPECT_EQ(driver.wait_exit(10000), 0);
}

// Asks the window to close, as a window manager's close button does.
bool request_close(const std::string& display_name, const std::string& window);

TEST_F(WindowOnXvfb, ClosingTheWindowIsAKey) {
  Child driver;
  const std::string window = open_window(driver, 2);
  ASSERT_TRUE(request_close(display_, window));
  EXPECT_TRUE(driver.wait_for("key 13\n", 5000)) << driver.output;
  // One close is one key: the next key is the next one typed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run({xdotool_, "windowfocus", "--sync", window});
  run({xdotool_, "key", "a"});
  EXPECT_TRUE(driver.wait_for("key 97\n", 5000)) << driver.output;
  EXPECT_EQ(driver.output, "shown\nkey 13\nkey 97\n");
  EXPECT_EQ(driver.wait_exit(10000), 0);
}

}  // namespace

// Xlib's names clash with GoogleTest's, so it comes last, alone, and is
// loaded at run time rather than linked.
#include <X11/Xlib.h>

namespace {

bool request_close(const std::string& display_name, const std::string& window) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW);
  if (xlib == nullptr) return false;
  auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto intern_atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  auto send_event = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
  auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  if (!open_display || !intern_atom || !send_event || !flush || !close_display) return false;
  Display* display = open_display(display_name.c_str());
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = send_event(display, event.xclient.window, False, NoEventMask, &event) != 0;
  flush(display);
  close_display(display);
  return sent;
}

}  // namespace
