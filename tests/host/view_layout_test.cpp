// Where the picture goes: in a window of any size, and in a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "host/terminal/terminal_picture.h"
#include "host/window/window_layout.h"

namespace {

struct LayoutCase {
  int32_t window_width, window_height;
  int32_t x, y, width, height, prescale_x, prescale_y;
};

template <size_t count>
void expect_layouts(WindowScale scale, const LayoutCase (&cases)[count]) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height);
    const WindowLayout layout = window_layout(c.window_width, c.window_height, scale);
    EXPECT_EQ(layout.x, c.x);
    EXPECT_EQ(layout.y, c.y);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.prescale_x, c.prescale_x);
    EXPECT_EQ(layout.prescale_y, c.prescale_y);
  }
}

TEST(WindowLayout, FitsTheLargest4to3RectangleCentredWithWholePrescale) {
  const LayoutCase cases[] = {
      {960, 720, 0, 0, 960, 720, 3, 4},         // the size the window opens at
      {320, 240, 0, 0, 320, 240, 1, 2},         // one unit: whole across
      {1920, 1080, 240, 0, 1440, 1080, 5, 6},   // wide: bars left and right
      {800, 1000, 0, 200, 800, 600, 3, 3},      // tall: bars above and below, exact 3 down
      {1000, 600, 100, 0, 800, 600, 3, 3},
      {641, 481, 0, 0, 641, 481, 3, 3},         // a pixel off 4:3 is filled, not barred
      {639, 479, 0, 0, 639, 479, 2, 3},
      {100, 75, 0, 0, 100, 75, 1, 1},           // smaller than the picture
      {1, 1, 0, 0, 1, 1, 1, 1},
      {0, 0, 0, 0, 0, 0, 1, 1},                 // minimised
      {-5, 300, 0, 150, 0, 0, 1, 1},
      {3840, 2160, 480, 0, 2880, 2160, 9, 11},
  };
  expect_layouts(WindowScale::sharp, cases);
}

// Integer pixels: each picture pixel k x k for the largest whole k that fits,
// centred, nothing blended; a window smaller than the picture shrinks it, square.
TEST(WindowLayout, IntegerPixelsAreTheLargestWholeSizeThatFitsCentred) {
  const LayoutCase cases[] = {
      {960, 600, 0, 0, 960, 600, 3, 3},         // the size it opens at
      {960, 720, 0, 60, 960, 600, 3, 3},        // the 4:3 size: bars above and below
      {1920, 1080, 160, 40, 1600, 1000, 5, 5},  // the rows allow 5, the columns 6
      {639, 399, 159, 99, 320, 200, 1, 1},      // a pixel short of 2 either way
      {640, 400, 0, 0, 640, 400, 2, 2},
      {641, 1000, 0, 300, 640, 400, 2, 2},      // tall
      {3840, 2160, 320, 80, 3200, 2000, 10, 10},
      {320, 200, 0, 0, 320, 200, 1, 1},
      {319, 200, 0, 0, 319, 199, 1, 1},         // smaller: the largest 16:10 rectangle, shrunk
      {160, 300, 0, 100, 160, 100, 1, 1},
      {0, 0, 0, 0, 0, 0, 1, 1},                 // minimised
  };
  expect_layouts(WindowScale::integer, cases);
}

TEST(WindowLayout, StaysInsideTheWindowAndNearFourToThreeForEverySize) {
  for (int32_t width = 1; width <= 700; width += 3) {
    for (int32_t height = 1; height <= 700; height += 7) {
      const WindowLayout layout = window_layout(width, height);
      ASSERT_GE(layout.x, 0);
      ASSERT_GE(layout.y, 0);
      ASSERT_LE(layout.x + layout.width, width);
      ASSERT_LE(layout.y + layout.height, height);
      // One side fills the window; the other is within a pixel of 4:3.
      ASSERT_TRUE(layout.width == width || layout.height == height) << width << "x" << height;
      ASSERT_LE(std::abs(layout.width * 3 - layout.height * 4), 4) << width << "x" << height;
      // The pre-scale is the smallest whole enlargement at or above the final size.
      ASSERT_GE(layout.prescale_x * 320, layout.width);
      ASSERT_GE(layout.prescale_y * 200, layout.height);
      ASSERT_TRUE(layout.prescale_x == 1 || (layout.prescale_x - 1) * 320 < layout.width);
      ASSERT_TRUE(layout.prescale_y == 1 || (layout.prescale_y - 1) * 200 < layout.height);
    }
  }
}

TEST(WindowLayout, OpensAt960x720Or960x600UnlessTheDesktopIsSmall) {
  const struct {
    WindowScale scale;
    int32_t desktop_width, desktop_height, width, height;
  } cases[] = {
      {WindowScale::sharp, 3840, 2160, 960, 720},   {WindowScale::sharp, 1920, 1080, 960, 720},
      {WindowScale::sharp, 1280, 800, 960, 720},    {WindowScale::sharp, 1024, 768, 640, 480},
      {WindowScale::sharp, 800, 600, 640, 480},     {WindowScale::sharp, 640, 480, 320, 240},
      {WindowScale::sharp, 0, 0, 320, 240},         {WindowScale::integer, 1920, 1080, 960, 600},
      {WindowScale::integer, 1024, 768, 640, 400},  {WindowScale::integer, 1280, 720, 960, 600},
      {WindowScale::integer, 1066, 666, 640, 400},  {WindowScale::integer, 0, 0, 320, 200},
  };
  for (const auto& c : cases) {
    int32_t width = 0, height = 0;
    window_initial_size(c.desktop_width, c.desktop_height, width, height, c.scale);
    EXPECT_EQ(width, c.width) << c.desktop_width << "x" << c.desktop_height;
    EXPECT_EQ(height, c.height) << c.desktop_width << "x" << c.desktop_height;
  }
}

TEST(TerminalArea, FitsAt4to3WithTwoPictureRowsToACell) {
  const int32_t cases[][6] = {
      // columns, rows -> left, top, columns, rows
      {80, 24, 8, 0, 64, 24},
      {80, 30, 0, 0, 80, 30},
      {80, 50, 0, 10, 80, 30},
      {200, 60, 20, 0, 160, 60},
      {4, 10, 0, 4, 4, 2},
      {1, 1, 0, 0, 1, 1},
      {0, 24, 0, 0, 0, 0},
      {80, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const TerminalArea area = terminal_area(c[0], c[1]);
    SCOPED_TRACE(testing::Message() << c[0] << "x" << c[1]);
    EXPECT_EQ(area.left, c[2]);
    EXPECT_EQ(area.top, c[3]);
    EXPECT_EQ(area.columns, c[4]);
    EXPECT_EQ(area.rows, c[5]);
  }
}

}  // namespace
