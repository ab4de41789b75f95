// The safe radius that v10 scales to and checks against: every point within it
// lands on the screen, whatever the orientation, under the default view.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/fixed.h"
#include "support/test_support.h"

namespace {

constexpr int32_t view_distance = 1024;

// Screen position of a rotated point (raw Fixed) with the default view.
int32_t screen_row(int32_t ry, int32_t rz) {
  const int32_t d = rz - view_distance * 65536;
  return 100 + whole_part(fixed_mul(fixed_div(ry, d), 16777216));
}
int32_t screen_column(int32_t rx, int32_t rz) {
  const int32_t d = rz - view_distance * 65536;
  return 160 + whole_part(fixed_mul(fixed_div(rx, d), 16777216));
}

// Whether every point on the sphere of this radius (plus the rotation's few raw
// units of rounding) lands on columns 0..319 and rows 0..199. The extremes lie in
// the planes through the depth axis, so a fine sweep of those circles covers them.
bool sphere_stays_on_screen(double radius_units, int32_t slack) {
  const int steps = 200000;
  for (int i = 0; i < steps; ++i) {
    const double angle = 2 * 3.141592653589793 * i / steps;
    const double across = std::cos(angle) * radius_units * 65536;
    const double along = std::sin(angle) * radius_units * 65536;
    for (int32_t out : {-slack, slack}) {
      const auto a = static_cast<int32_t>(across + (across < 0 ? -slack : slack));
      const auto z = static_cast<int32_t>(along) + out;
      const int32_t row = screen_row(a, z), column = screen_column(a, z);
      if (row < 0 || row > 199 || column < 0 || column > 319) return false;
    }
  }
  return true;
}

TEST(V10SafeRadius, IsTheLargestWholeRadiusThatStaysOnScreen) {
  EXPECT_TRUE(sphere_stays_on_screen(372, 8));
  EXPECT_FALSE(sphere_stays_on_screen(373, 0));
}

#ifdef V10_BINARY
TEST(V10SafeRadius, IsTheOneTheToolReports) {
  RunOptions options;
  options.close_stdin = true;
  const std::string dir = make_temp_directory();
  write_file(dir + "/a.v10", v10_bytes({0, 0}));
  const RunResult result = run_program({V10_BINARY, "info", dir + "/a.v10"}, options);
  EXPECT_NE(result.out.find("safe radius 372\n"), std::string::npos) << result.out;
}
#endif

}  // namespace
