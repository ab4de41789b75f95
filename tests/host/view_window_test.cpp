// A real window on a virtual X display: what it shows, compared with the
// picture presented, in either scale, before and after a resize; and keys and the close button
// arriving as keys. Skipped where Xvfb, xdotool or ImageMagick's import is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window_layout.h"
#include "host/window/window_picture.h"
#include "support/live_session.h"
#include "support/test_support.h"
#include "support/test_picture.h"

namespace {

using live::Image;

class WindowOnXvfb : public testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = live::find_program("xdotool");
    import_ = live::find_program("import");
    if (xdotool_.empty() || import_.empty()) GTEST_SKIP() << "needs Xvfb, xdotool and import";
    std::string why;
    if (!server_.start(why)) {
      if (why.rfind("needs", 0) == 0) GTEST_SKIP() << "needs Xvfb, xdotool and import";
      FAIL() << why;
    }
    folder_ = make_temp_directory();
  }

  std::string run(const std::vector<std::string>& command) {
    return server_.client(command);
  }

  // Starts the driver, its standard input held open, and waits for its window; the window's id.
  std::string open_window(int keys, const std::string& scale = "") {
    live::Child::Setup setup;
    setup.command = {VIEW_DRIVER_BINARY, "window", std::to_string(keys)};
    setup.environment = live::base_environment();
    setup.environment.push_back("DISPLAY=" + server_.display());
    if (!scale.empty()) setup.environment.push_back("LORQUITH_SCALE=" + scale);
    setup.out_path = folder_ + "/out.txt";
    setup.err_path = folder_ + "/err.txt";
    EXPECT_TRUE(driver_.start(setup));
    EXPECT_TRUE(wait_for_output("shown\n", 20000)) << driver_output() << read_file(folder_ + "/err.txt");
    std::string id = run({xdotool_, "search", "--sync", "--name", "^Lorquith$"});
    id = id.substr(0, id.find('\n'));
    EXPECT_FALSE(id.empty());
    return id;
  }

  std::string driver_output() { return read_file(folder_ + "/out.txt"); }

  // Polls the driver's output until it holds the text, for up to the given time.
  bool wait_for_output(const std::string& text, int milliseconds) {
    return live::wait_until([&] { return driver_output().find(text) != std::string::npos; }, milliseconds);
  }

  bool screenshot(const std::string& window, Image& image) {
    return live::parse_ppm(run({import_, "-window", window, "-depth", "8", "ppm:-"}), image);
  }

  live::XServer server_;
  live::Child driver_;
  std::string folder_, xdotool_, import_;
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
  const std::string window = open_window(1);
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
    live::pause_ms(300);
    ASSERT_TRUE(screenshot(window, image));
    ASSERT_EQ(image.width, size.width);
    ASSERT_EQ(image.height, size.height);
    expect_shows_test_picture(image, window_layout(image.width, image.height));
  }
}

// Every pixel of the window, bars included, is the scaled picture's, for each
// scale at the size the window opens at and after resizes.
TEST_F(WindowOnXvfb, ShowsExactlyTheScaledPictureInEitherScale) {
  uint8_t indices[64000], colours[768];
  make_test_picture(indices, colours);
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = window_pixel(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
  const struct {
    const char* scale;
    WindowScale layout_scale;
    int opened_width, opened_height;
  } scales[] = {{"sharp", WindowScale::sharp, 960, 720}, {"integer", WindowScale::integer, 960, 600}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(scale.scale);
    const std::string window = open_window(1, scale.scale);
    const struct {
      int width, height;
    } sizes[] = {{0, 0}, {1000, 700}, {500, 300}, {1100, 800}};
    for (const auto& size : sizes) {
      if (size.width != 0) {
        run({xdotool_, "windowsize", "--sync", window, std::to_string(size.width), std::to_string(size.height)});
        live::pause_ms(300);
      }
      Image image;
      ASSERT_TRUE(screenshot(window, image));
      SCOPED_TRACE(testing::Message() << image.width << "x" << image.height);
      if (size.width == 0) {
        EXPECT_EQ(image.width, scale.opened_width);
        EXPECT_EQ(image.height, scale.opened_height);
      }
      const WindowLayout layout = window_layout(image.width, image.height, scale.layout_scale);
      int differing = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          const uint32_t expected = window_pixel_at(indices, palette, layout, x, y);
          const uint8_t* pixel = image.at(x, y);
          if (window_pixel(pixel[0], pixel[1], pixel[2]) != expected && ++differing <= 3) {
            ADD_FAILURE() << "at " << x << "," << y;
          }
        }
      }
      EXPECT_EQ(differing, 0);
    }
    ASSERT_TRUE(live::request_close(server_.display(), window));
    EXPECT_EQ(driver_.wait_exit(10000), 0);
  }
}

TEST_F(WindowOnXvfb, KeyPressesArriveAsConsoleCharacters) {
  const std::string window = open_window(6);
  run({xdotool_, "windowfocus", "--sync", window});
  const struct {
    const char* key;
    const char* expected;
  } keys[] = {{"a", "key 97\n"}, {"shift+a", "key 65\n"}, {"Return", "key 13\n"},
              {"ctrl+c", "key 3\n"}, {"Escape", "key 27\n"}, {"Left", "key 0\n"}};
  for (const auto& key : keys) {
    run({xdotool_, "key", key.key});
    EXPECT_TRUE(wait_for_output(key.expected, 5000)) << key.key << ": " << driver_output();
  }
  EXPECT_EQ(driver_.wait_exit(10000), 0);
}

TEST_F(WindowOnXvfb, ClosingTheWindowIsAKey) {
  const std::string window = open_window(2);
  ASSERT_TRUE(live::request_close(server_.display(), window));
  EXPECT_TRUE(wait_for_output("key 13\n", 5000)) << driver_output();
  // One close is one key: the next key is the next one typed.
  live::pause_ms(300);
  run({xdotool_, "windowfocus", "--sync", window});
  run({xdotool_, "key", "a"});
  EXPECT_TRUE(wait_for_output("key 97\n", 5000)) << driver_output();
  EXPECT_EQ(driver_output(), "shown\nkey 13\nkey 97\n");
  EXPECT_EQ(driver_.wait_exit(10000), 0);
}

}  // namespace
