// Rotation, projection and the screen boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "geometry/tables.h"
#include "geometry/transform.h"
#include "scene/scene.h"

// Checks transform_vertices, which turns each live corner by the three angles, projects it to a
// column, row and depth, and collects the corners' bounding box in frame_box while widening
// dirty_box by it. The tests fill the global store through the fixture, call it and read the same
// globals back. dirty_box is both input and result, so its value before the call matters. The two
// operators let GoogleTest compare and print boxes.
bool operator==(const ScreenBox& a, const ScreenBox& b) {
  return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

// Stays outside the unnamed namespace because GoogleTest's templates find it by argument-dependent
// lookup, which searches the namespace of ScreenBox.
std::ostream& operator<<(std::ostream& out, const ScreenBox& b) {
  return out << "{top " << b.top << ", bottom " << b.bottom << ", left " << b.left << ", right "
             << b.right << "}";
}

namespace {

constexpr int32_t unit = 65536;

struct Point {
  int32_t x, y, z;
};

struct Angles {
  int32_t x, y, z;
};

class Transform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_trig_tables(); }

  // Table tests call this again for each row: add_vertex appends at vertex_count, so without the
  // clearing a row would add to the corners of the row before.
  void SetUp() override {
    clear_scene();
    view_z = -1024;
    frame_box = {0, 0, 0, 0};
    dirty_box = {0, 0, 0, 0};
  }

  static void set_angles(Angles a) {
    angle_x = a.x;
    angle_y = a.y;
    angle_z = a.z;
  }

  // Takes whole units, which must lie in -32768..32767 for the product with 65536 to fit 32 bits.
  static void add_vertex(Point p) {
    Vertex& v = vertices[vertex_count++];
    v.x = p.x * unit;
    v.y = p.y * unit;
    v.z = p.z * unit;
  }

  // At angles 0 a corner in the plane y = 0 lands at column 160 - x/4 and row
  // 100 - z/4 (floors), so a screen position can be asked for directly.
  static void add_corner_at_screen(int32_t sx, int32_t sy) {
    // The factor 4 makes the floors exact: column 100 gives x = 240, and 256 * 240 / -1024 = -60
    // lands on 160 - 60. The middle 0 keeps the depth at -1024.
    add_vertex({4 * (160 - sx), 0, 4 * (100 - sy)});
  }
};

TEST_F(Transform, CornersOfTheTable) {
  // Column is 160 + floor(256 * rx / depth) and row 100 + floor(256 * ry / depth), with depth = rz
  // - 1024. For (100, 100, 100) the depth is -924 and 25600 / -924 = -27.7, floored to -28: column
  // 132, row 72.
  const struct {
    Point corner;
    Angles angles;
    Point rotated;  // whole units
    int32_t sx, sy, depth;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 160, 100, -1024},
      {{100, 0, 0}, {0, 0, 0}, {100, 0, 0}, 135, 100, -1024},
      {{-100, 0, 0}, {0, 0, 0}, {-100, 0, 0}, 185, 100, -1024},
      {{0, 0, 100}, {0, 0, 0}, {0, 100, 0}, 160, 75, -1024},
      {{0, 100, 0}, {0, 0, 0}, {0, 0, 100}, 160, 100, -924},
      {{100, 100, 100}, {0, 0, 0}, {100, 100, 100}, 132, 72, -924},
      // The division truncates toward zero, the shift floors: 1.0 and -1.0 both
      // sit within a pixel of the centre, on different sides of it.
      {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 159, 100, -1024},
      {{-1, 0, 0}, {0, 0, 0}, {-1, 0, 0}, 160, 100, -1024},
      {{4, 0, 0}, {0, 0, 0}, {4, 0, 0}, 159, 100, -1024},
      {{5, 0, 0}, {0, 0, 0}, {5, 0, 0}, 158, 100, -1024},
      // Quarter turns about each axis in turn; the first step exchanges its results.
      {{10, 20, 30}, {256, 0, 0}, {10, 20, -30}, 157, 95, -1054},
      {{10, 20, 30}, {0, 256, 0}, {-20, 30, 10}, 165, 92, -1014},
      {{10, 20, 30}, {0, 0, 256}, {-30, 10, 20}, 167, 97, -1004},
      // Beyond the centre of projection: no clipping, the corner lands on the far side.
      {{100, 1124, 0}, {0, 0, 0}, {100, 0, 1124}, 416, 100, 100},
  };
  for (const auto& c : cases) {
    SetUp();
    add_vertex(c.corner);
    set_angles(c.angles);
    transform_vertices();
    const Vertex& v = vertices[0];
    SCOPED_TRACE(::testing::Message() << "corner (" << c.corner.x << ", " << c.corner.y << ", "
                                      << c.corner.z << ") at " << c.angles.x << ", " << c.angles.y
                                      << ", " << c.angles.z);
    EXPECT_EQ(v.rx, c.rotated.x * unit);
    EXPECT_EQ(v.ry, c.rotated.y * unit);
    EXPECT_EQ(v.rz, c.rotated.z * unit);
    EXPECT_EQ(v.sx, c.sx);
    EXPECT_EQ(v.sy, c.sy);
    EXPECT_EQ(v.depth, c.depth);
  }
}

// Rounded products in steps 2 and 3 pin down grouping and order to the bit.
TEST_F(Transform, GeneralAnglesRoundEveryProductOnItsOwn) {
  add_vertex({100, 50, -30});
  set_angles({40, 96, 200});
  transform_vertices();
  const Vertex& v = vertices[0];
  EXPECT_EQ(v.rx, 2197453);
  EXPECT_EQ(v.ry, 2843783);
  EXPECT_EQ(v.rz, 6680942);
  EXPECT_EQ(v.sx, 150);
  EXPECT_EQ(v.sy, 87);
  // rz is about 101.94 units, so the exact depth is -922.06, which floors to -923 rather than
  // truncating to -922.
  EXPECT_EQ(v.depth, -923);
}

TEST_F(Transform, ViewOffsetMovesTheCentreOfProjection) {
  add_vertex({0, 0, 0});
  view_x = 8;   // 8 units right of the origin: 256 * 8 / 1024 = 2 pixels left
  view_y = -4;  // one pixel down
  transform_vertices();
  EXPECT_EQ(vertices[0].sx, 158);
  EXPECT_EQ(vertices[0].sy, 101);
  EXPECT_EQ(vertices[0].depth, -1024);
}

TEST_F(Transform, WorkedTetrahedronFirstFrame) {
  add_vertex({100, 100, 100});
  add_vertex({100, -100, -100});
  add_vertex({-100, 100, -100});
  add_vertex({-100, -100, 100});
  transform_vertices();
  const struct {
    int32_t sx, sy, depth;
  } expected[] = {{132, 72, -924}, {137, 122, -1124}, {187, 127, -924}, {182, 77, -1124}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices[i].sx, expected[i].sx) << i;
    EXPECT_EQ(vertices[i].sy, expected[i].sy) << i;
    EXPECT_EQ(vertices[i].depth, expected[i].depth) << i;
  }
  // Top 72 and left 132 come from corner 0, bottom 127 and right 187 from corner 2. dirty_box
  // started as all zeros, so its top and left stay 0.
  EXPECT_EQ(frame_box, (ScreenBox{72, 127, 132, 187}));
  EXPECT_EQ(dirty_box, (ScreenBox{0, 127, 0, 187}));
}

TEST_F(Transform, FrameBoxIsLimitedAndDirtyBoxWidened) {
  struct ScreenPoint {
    int32_t sx, sy;
  };
  // With no corners the box keeps its starting values, top 200, bottom 0, left 320, right 0. A
  // minimum with 200 or 320 and a maximum with 0 leave dirty_box as it was, so such a frame widens
  // nothing. Limiting can also end in an empty box: corners all right of the screen give left 320
  // and right 319.
  const struct {
    const char* what;
    std::vector<ScreenPoint> corners;
    ScreenBox dirty_before;
    ScreenBox frame_after, dirty_after;
  } cases[] = {
      {"no corners", {}, {0, 0, 0, 0}, {200, 0, 320, 0}, {0, 0, 0, 0}},
      {"no corners, dirty box kept", {}, {30, 40, 50, 60}, {200, 0, 320, 0}, {30, 40, 50, 60}},
      {"all left of the screen", {{-5, 50}, {-10, 60}}, {0, 0, 0, 0}, {50, 60, 0, 0}, {0, 60, 0, 0}},
      {"all right of the screen", {{320, 50}, {400, 60}}, {0, 0, 0, 0}, {50, 60, 320, 319}, {0, 60, 0, 319}},
      {"all above the screen", {{10, -5}, {20, -1}}, {0, 0, 0, 0}, {0, 0, 10, 20}, {0, 0, 0, 20}},
      {"all below the screen", {{10, 200}, {20, 250}}, {0, 0, 0, 0}, {200, 199, 10, 20}, {0, 199, 0, 20}},
      {"straddling both sides", {{-5, 10}, {400, 20}}, {0, 0, 0, 0}, {10, 20, 0, 319}, {0, 20, 0, 319}},
      {"first frame", {{100, 50}, {220, 150}, {160, 100}}, {0, 0, 0, 0}, {50, 150, 100, 220}, {0, 150, 0, 220}},
      {"union with the last frame", {{100, 50}, {220, 150}}, {30, 40, 50, 60}, {50, 150, 100, 220},
       {30, 150, 50, 220}},
      {"last frame was larger", {{150, 90}, {170, 110}}, {10, 190, 5, 300}, {90, 110, 150, 170},
       {10, 190, 5, 300}},
  };
  for (const auto& c : cases) {
    SetUp();
    for (const ScreenPoint& p : c.corners) add_corner_at_screen(p.sx, p.sy);
    dirty_box = c.dirty_before;
    transform_vertices();
    for (size_t i = 0; i < c.corners.size(); ++i) {
      // Confirms that the helper placed the corners as asked, so that a wrong box below points to
      // the limiting and not to the setup.
      ASSERT_EQ(vertices[i].sx, c.corners[i].sx) << c.what;
      ASSERT_EQ(vertices[i].sy, c.corners[i].sy) << c.what;
    }
    EXPECT_EQ(frame_box, c.frame_after) << c.what;
    EXPECT_EQ(dirty_box, c.dirty_after) << c.what;
  }
}

TEST_F(Transform, NegativeVertexCountTransformsNothing) {
  add_vertex({100, 100, 100});
  // Corner 0 stays in the store; if it were processed, its sx would be 132.
  vertex_count = -1;
  transform_vertices();
  EXPECT_EQ(vertices[0].sx, 0);
  EXPECT_EQ(frame_box, (ScreenBox{200, 0, 320, 0}));
  EXPECT_EQ(dirty_box, (ScreenBox{0, 0, 0, 0}));
}

// A corner nobody lists is still projected, and still widens the frame box.
TEST_F(Transform, EveryLiveCornerCountsInTheFrameBox) {
  add_corner_at_screen(150, 90);
  add_corner_at_screen(20, 180);
  transform_vertices();
  EXPECT_EQ(frame_box, (ScreenBox{90, 180, 20, 150}));
}

}  // namespace
