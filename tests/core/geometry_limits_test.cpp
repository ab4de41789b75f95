// Corners outside the range the projection is exact for: defined results, no
// undefined behaviour, nothing outside the bounds later stages rely on. Corners
// inside that range must come out exactly as the plain formulas give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry/fixed.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "scene/scene.h"

namespace {

constexpr int32_t unit = 65536;

// Saturated quotient 2^23 - 1 either way: the centre plus or minus 32768 pixels.
constexpr int32_t far_left = 160 - 32768;
constexpr int32_t far_right = 160 + 32767;
constexpr int32_t far_up = 100 - 32768;
constexpr int32_t far_down = 100 + 32767;

class Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_trig_tables();
    init_light();
  }
  void SetUp() override {
    clear_scene();
    view_z = -1024;
    frame_box = {0, 0, 0, 0};
    dirty_box = {0, 0, 0, 0};
  }
};

TEST_F(Limits, CornersAtOrNearThePlaneOfTheCentre) {
  // Raw Fixed positions; angles 0, so rx = x, ry = z, rz = y and D = y - 1024 units.
  const struct {
    const char* what;
    int32_t x, y, z;
    int32_t sx, sy, depth;
  } cases[] = {
      {"D = 0 on the axis", 0, 1024 * unit, 0, 160, 100, 0},
      {"D = 0, right of the axis", 100 * unit, 1024 * unit, 0, far_left, 100, 0},
      {"D = 0, left of and below the axis", -100 * unit, 1024 * unit, -100 * unit, far_right, far_down, 0},
      {"D = 0, above the axis", 0, 1024 * unit, 100 * unit, 160, far_up, 0},
      // Within the limits (|n| < 128 |D|): exact, however close to the plane.
      {"one unit in front, exact", 100 * unit, 1023 * unit, 0, 160 - 25600, 100, -1},
      {"one unit behind, exact", 100 * unit, 1025 * unit, 0, 160 + 25600, 100, 1},
      // Beyond them 256 * q would wrap to the other side; it saturates instead.
      {"one unit in front, beyond", 200 * unit, 1023 * unit, 0, far_left, 100, -1},
      {"one unit behind, beyond", 200 * unit, 1025 * unit, 0, far_right, 100, 1},
      // A quotient that does not even fit 32 bits.
      {"one raw step behind", 100 * unit, 1024 * unit + 1, -100 * unit, far_right, far_up, 0},
      {"one raw step in front", 100 * unit, 1024 * unit - 1, -100 * unit, far_left, far_down, -1},
      // rz - 1024 units wraps: the corner is taken as lying far behind the centre.
      {"D wraps", 0, INT32_MIN, 0, 160, 100, 31744},
  };
  for (const auto& c : cases) {
    SetUp();
    vertex_count = 1;
    vertices[0].x = c.x;
    vertices[0].y = c.y;
    vertices[0].z = c.z;
    transform_vertices();
    EXPECT_EQ(vertices[0].sx, c.sx) << c.what;
    EXPECT_EQ(vertices[0].sy, c.sy) << c.what;
    EXPECT_EQ(vertices[0].depth, c.depth) << c.what;
  }
}

TEST_F(Limits, FarCornersStillLeaveTheBoxesOnTheScreen) {
  vertex_count = 2;
  vertices[0].x = 100 * unit;
  vertices[0].y = 1024 * unit;  // far left
  vertices[1].x = -100 * unit;
  vertices[1].y = 1024 * unit;
  vertices[1].z = -100 * unit;  // far right and down
  transform_vertices();
  EXPECT_EQ(frame_box.top, 100);
  EXPECT_EQ(frame_box.bottom, 199);
  EXPECT_EQ(frame_box.left, 0);
  EXPECT_EQ(frame_box.right, 319);
}

// The rotation as real numbers on the same table entries: each of steps 2 and 3
// rounds its products, so the integer result stays within a few raw units.
struct Rotated {
  double x, y, z;
};

Rotated rotate_reference(double x, double y, double z) {
  const double c1 = cos_table[angle_x], s1 = sin_table[angle_x];
  const double c2 = cos_table[angle_y], s2 = sin_table[angle_y];
  const double c3 = cos_table[angle_z], s3 = sin_table[angle_z];
  const double ry1 = (y * s1 + z * c1) / unit, rz1 = (y * c1 - z * s1) / unit;
  const double rx2 = (x * c2 - rz1 * s2) / unit, rz2 = (x * s2 + rz1 * c2) / unit;
  const double rx3 = (rx2 * c3 - ry1 * s3) / unit, ry3 = (rx2 * s3 + ry1 * c3) / unit;
  return {rx3, ry3, rz2};
}

void load_corners(const std::vector<int32_t>& values, size_t& next) {
  vertex_count = 0;
  for (; next < values.size() * values.size() * values.size() && vertex_count < max_vertices; ++next) {
    const size_t n = values.size();
    Vertex& v = vertices[vertex_count++];
    v.x = values[next % n] * unit;
    v.y = values[next / n % n] * unit;
    v.z = values[next / n / n] * unit;
  }
}

// Inside the limits the saturation never shows: the projection is fixed_div and
// the shift, exactly, for corners under 1023 units from the origin at any angle.
TEST_F(Limits, CornersWithinTheLimitsAreExact) {
  const std::vector<int32_t> values = {-590, -577, -300, -5, -1, 0, 1, 4, 299, 590};
  std::vector<int32_t> angles;
  for (int32_t a = 0; a < 1024; a += 47) angles.push_back(a);
  angles.push_back(1023);
  int failures = 0;
  for (int32_t ax : angles) {
    for (int32_t ay : angles) {
      for (int32_t az : angles) {
        angle_x = ax;
        angle_y = ay;
        angle_z = az;
        size_t next = 0;
        while (next < values.size() * values.size() * values.size()) {
          load_corners(values, next);
          transform_vertices();
          for (int32_t i = 0; i < vertex_count && failures < 10; ++i) {
            const Vertex& v = vertices[i];
            const Fixed d = v.rz + view_z * unit;
            const int32_t sx = 160 + whole_part(fixed_mul(fixed_div(v.rx + view_x * unit, d), 16777216));
            const int32_t sy = 100 + whole_part(fixed_mul(fixed_div(v.ry + view_y * unit, d), 16777216));
            const Rotated r = rotate_reference(v.x, v.y, v.z);
            const bool rotated_ok = std::fabs(r.x - v.rx) <= 3 && std::fabs(r.y - v.ry) <= 3 &&
                                    std::fabs(r.z - v.rz) <= 3;
            if (v.sx != sx || v.sy != sy || v.depth != whole_part(d) || !rotated_ok) {
              ++failures;
              ADD_FAILURE() << "corner " << i << " at " << ax << ", " << ay << ", " << az;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

struct Extremes {
  int32_t sx_low = INT32_MAX, sx_high = INT32_MIN;
  int32_t sy_low = INT32_MAX, sy_high = INT32_MIN;
  int32_t depth_low = INT32_MAX, depth_high = INT32_MIN;
  int32_t shade_low = INT32_MAX, shade_high = INT32_MIN;
};

// One frame of the whole per-frame geometry, normals holding the raw positions so
// that they too reach every 32-bit value.
void run_frame(Extremes& seen) {
  for (int32_t i = 0; i < vertex_count; ++i) {
    vertices[i].nx = vertices[i].x;
    vertices[i].ny = vertices[i].y;
    vertices[i].nz = vertices[i].z;
  }
  transform_vertices();
  rotate_normals();
  shade_vertices();
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vertex& v = vertices[i];
    seen.sx_low = std::min(seen.sx_low, v.sx);
    seen.sx_high = std::max(seen.sx_high, v.sx);
    seen.sy_low = std::min(seen.sy_low, v.sy);
    seen.sy_high = std::max(seen.sy_high, v.sy);
    seen.depth_low = std::min(seen.depth_low, v.depth);
    seen.depth_high = std::max(seen.depth_high, v.depth);
    seen.shade_low = std::min(seen.shade_low, v.shade);
    seen.shade_high = std::max(seen.shade_high, v.shade);
  }
  ASSERT_GE(frame_box.left, 0);
  ASSERT_GE(frame_box.top, 0);
  ASSERT_LE(frame_box.right, 319);
  ASSERT_LE(frame_box.bottom, 199);
  ASSERT_GE(dirty_box.left, 0);
  ASSERT_GE(dirty_box.top, 0);
  ASSERT_LE(dirty_box.right, 319);
  ASSERT_LE(dirty_box.bottom, 199);
}

void expect_bounded(const Extremes& seen) {
  EXPECT_GE(seen.sx_low, far_left);
  EXPECT_LE(seen.sx_high, far_right);
  EXPECT_GE(seen.sy_low, far_up);
  EXPECT_LE(seen.sy_high, far_down);
  EXPECT_GE(seen.depth_low, -32768);
  EXPECT_LE(seen.depth_high, 32767);
  // The whole part of 64 * d lies within -32768..32767, whatever d wrapped to.
  EXPECT_GE(seen.shade_low, 80 - 32768);
  EXPECT_LE(seen.shade_high, 80 + 32767);
}

// Every corner a file can hold, near the extremes of 16 bits, at every angle of
// each axis and on a grid of combined angles. Run under the sanitizers, any
// signed overflow, bad shift or failing division stops the suite.
TEST_F(Limits, ExtremeCoordinatesAtEveryAngle) {
  const std::vector<int32_t> values = {-32768, -32767, -23170, -16384, -1024, -1023, -1, 0,
                                       1,      1023,   1024,   1025,   16384,  23170,  32766, 32767};
  std::vector<std::vector<int32_t>> angle_sets;
  for (int32_t a = 0; a < 1024; ++a) {
    angle_sets.push_back({a, 0, 0});
    angle_sets.push_back({0, a, 0});
    angle_sets.push_back({0, 0, a});
  }
  for (int32_t ax = 0; ax < 1024; ax += 96)
    for (int32_t ay = 16; ay < 1024; ay += 96)
      for (int32_t az = 40; az < 1024; az += 96) angle_sets.push_back({ax, ay, az});
  Extremes seen;
  for (const auto& a : angle_sets) {
    angle_x = a[0];
    angle_y = a[1];
    angle_z = a[2];
    size_t next = 0;
    while (next < values.size() * values.size() * values.size()) {
      load_corners(values, next);
      run_frame(seen);
      if (HasFatalFailure()) return;
    }
  }
  expect_bounded(seen);
}

// Every 16-bit value on each axis, the other two at the extremes and at zero.
TEST_F(Limits, EverySixteenBitCoordinate) {
  const int32_t others[] = {-32768, 0, 32767};
  const int32_t angle_sets[][3] = {{0, 0, 0}, {128, 128, 128}, {40, 96, 200}, {256, 512, 768},
                                   {1023, 1023, 1023}, {384, 640, 896}};
  Extremes seen;
  for (const auto& a : angle_sets) {
    angle_x = a[0];
    angle_y = a[1];
    angle_z = a[2];
    for (int axis = 0; axis < 3; ++axis) {
      for (int32_t p : others) {
        for (int32_t q : others) {
          vertex_count = 0;
          for (int32_t c = -32768; c <= 32767; ++c) {
            Vertex& v = vertices[vertex_count++];
            const int32_t coordinate[3] = {axis == 0 ? c : p, axis == 1 ? c : (axis == 0 ? p : q),
                                           axis == 2 ? c : q};
            v.x = coordinate[0] * unit;
            v.y = coordinate[1] * unit;
            v.z = coordinate[2] * unit;
            if (vertex_count == max_vertices || c == 32767) {
              run_frame(seen);
              if (HasFatalFailure()) return;
              vertex_count = 0;
            }
          }
        }
      }
    }
  }
  expect_bounded(seen);
}

// Well-formed normals keep the shade within 15..144 at any angle, so the
// filler's indices stay inside the palette.
TEST_F(Limits, UnitNormalsShadeWithinTheRamp) {
  vertex_count = 0;
  for (int32_t i = 0; i < 1024 && vertex_count < max_vertices; i += 2) {
    Vertex& v = vertices[vertex_count++];
    // Unit normals spread over the sphere: the table itself gives them.
    const int32_t j = (i * 7) % 1024;
    v.nx = fixed_mul(cos_table[i], cos_table[j / 2]);
    v.ny = fixed_mul(sin_table[i], cos_table[j / 2]);
    v.nz = sin_table[j / 2];
  }
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (int32_t ax = 0; ax < 1024; ax += 13) {
    for (int32_t ay = 0; ay < 1024; ay += 29) {
      angle_x = ax;
      angle_y = ay;
      angle_z = (ax + 3 * ay) % 1024;
      rotate_normals();
      shade_vertices();
      for (int32_t i = 0; i < vertex_count; ++i) {
        lowest = std::min(lowest, vertices[i].shade);
        highest = std::max(highest, vertices[i].shade);
      }
    }
  }
  EXPECT_GE(lowest, 15);
  EXPECT_LE(highest, 144);
  EXPECT_LE(lowest, 17);   // the sweep does reach both ends of the ramp
  EXPECT_GE(highest, 142);
}

}  // namespace
