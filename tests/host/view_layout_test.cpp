// Where the picture goes: in a window of any size, and in a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "host/terminal_picture.h"
#include "host/window_layout.h"

namespace {

struct LayoutCase {
  int32_t window_width, window_height;
  int32_t x, y, width, height, prescale_x, prescale_y;
};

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
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height);
    const WindowLayout layout = window_layout(c.window_width, c.window_height);
    EXPECT_EQ(layout.x, c.x);
    EXPECT_EQ(layout.y, c.y);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    EXPECT_EQ(layout.prescale_x, c.prescale_x);
    EXPECT_EQ(layout.prescale_y, c.prescale_y);
  }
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

TEST(WindowLayout, OpensAt960x720UnlessTheDesktopIsSmall) {
  const int32_t cases[][4] = {
      {3840, 2160, 960, 720}, {1920, 1080, 960, 720}, {1280, 800, 960, 720}, {1024, 768, 640, 480},
      {800, 600, 640, 480},   {640, 480, 320, 240},   {0, 0, 320, 240},
  };
  for (const auto& c : cases) {
    int32_t width = 0, height = 0;
    window_initial_size(c[0], c[1], width, height);
    EXPECT_EQ(width, c[2]) << c[0] << "x" << c[1];
    EXPECT_EQ(height, c[3]) << c[0] << "x" << c[1];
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
