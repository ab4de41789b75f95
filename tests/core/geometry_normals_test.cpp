// Face and corner normals, and the light.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry/normals.h"
#include "scene/scene.h"

namespace {

// Builds tiny scenes in the global vertex and face arrays, runs compute_normals over them and
// compares the stored face and corner normals with exact raw values. Each scene starts from
// clear_scene, because the helpers append at the current counts and faces refer to vertices by the
// order they were added. Corner normals are derived from face normals, so some tests assert the
// face normals first. The light direction is checked separately and needs no scene.
constexpr int32_t unit = 65536;

struct Point {
  int32_t x, y, z;  // whole units
};

struct Normal {
  int32_t x, y, z;  // raw Fixed
  // Compares all three components exactly, so a result one raw unit off fails.
  bool operator==(const Normal&) const = default;
};

// Lets a failed expectation print the components in readable form. It stays in the namespace of
// Normal so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Normal& n) {
  return out << "(" << n.x << ", " << n.y << ", " << n.z << ")";
}

// Appends at the current count, so the first vertex after a clear has index 0. Whole coordinates
// must lie in -32768..32767 for the product to fit 32 bits.
void add_vertex(Point p) {
  Vertex& v = vertices[vertex_count++];
  v.x = p.x * unit;
  v.y = p.y * unit;
  v.z = p.z * unit;
}

// Writes only the listed slots; a shorter face leaves the later ones as clear_scene set them,
// which the two-corner case below depends on.
void add_face(const std::vector<int32_t>& corners) {
  Face& f = faces[face_count++];
  f.count = static_cast<int32_t>(corners.size());
  for (size_t s = 0; s < corners.size(); ++s) f.index[s] = corners[s];
}

Normal face_normal(int32_t f) { return {faces[f].nx, faces[f].ny, faces[f].nz}; }
Normal vertex_normal(int32_t v) { return {vertices[v].nx, vertices[v].ny, vertices[v].nz}; }

class Normals : public ::testing::Test {
 protected:
  void SetUp() override { clear_scene(); }
};

// The expected value is the cross product of the edges from corner 0 to corners 1 and 2, scaled to
// length 65536. Swapping corners 1 and 2 flips its sign, as the first two cases show.
TEST_F(Normals, FaceNormalFollowsTheFirstThreeCorners) {
  const struct {
    Point p0, p1, p2;
    Normal expected;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 65536}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -65536}},
      // N = (-1, 5, -3): any change of operand order or sign in the cross product shows.
      {{0, 0, 0}, {1, 2, 3}, {4, 5, 7}, {-11077, 55388, -33232}},
      // 46340.95 is truncated, not rounded.
      {{0, 0, 0}, {10, 0, 0}, {0, 10, 10}, {0, -46340, 46340}},
      // Edges are taken from corner 0, wherever it lies.
      {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 65536}},
  };
  for (const auto& c : cases) {
    clear_scene();
    add_vertex(c.p0);
    add_vertex(c.p1);
    add_vertex(c.p2);
    add_face({0, 1, 2});
    compute_normals();
    EXPECT_EQ(face_normal(0), c.expected);
  }
}

// The fourth corner lies 7 units off the plane of the others, so a normal that took it into
// account would tilt.
TEST_F(Normals, OnlySlotsZeroToTwoMakeTheFaceNormal) {
  add_vertex({0, 0, 0});
  add_vertex({1, 0, 0});
  add_vertex({0, 1, 0});
  add_vertex({0, 0, 7});
  add_face({0, 1, 2, 3});
  compute_normals();
  EXPECT_EQ(face_normal(0), (Normal{0, 0, 65536}));
}

// A face counts once for each slot that names the vertex. Listed twice, the first face gives the
// direction (1, 0, 2), and 65536 / sqrt(5) is 29308.6, truncated to 29308.
TEST_F(Normals, CornerNormalAveragesEveryListing) {
  // Vertex 0 is shared; the two faces have normals (0, 0, 1) and (1, 0, 0).
  const struct {
    const char* what;
    std::vector<int32_t> first_face;
    Normal expected;
  } cases[] = {
      {"listed once by each face", {0, 1, 2}, {46340, 0, 46340}},
      {"listed twice by the first face", {0, 1, 2, 0}, {29308, 0, 58617}},
  };
  for (const auto& c : cases) {
    clear_scene();
    add_vertex({0, 0, 0});
    add_vertex({1, 0, 0});
    add_vertex({0, 1, 0});
    add_vertex({0, 0, 1});
    add_face(c.first_face);  // normal (0, 0, 65536)
    add_face({0, 2, 3});     // normal (65536, 0, 0)
    compute_normals();
    ASSERT_EQ(face_normal(0), (Normal{0, 0, 65536}));
    ASSERT_EQ(face_normal(1), (Normal{65536, 0, 0}));
    EXPECT_EQ(vertex_normal(0), c.expected) << c.what;
  }
}

// Normalising a second time must not lose another unit: 46340 divided by the length 65534.66 and
// scaled by 65536 is 46340.95, which truncates to 46340 again.
TEST_F(Normals, CornerOfASingleFaceKeepsItsTruncatedNormal) {
  add_vertex({0, 0, 0});
  add_vertex({0, -10, 10});
  add_vertex({10, 0, 0});
  add_face({0, 1, 2});  // N = (0, 100, 100)
  compute_normals();
  ASSERT_EQ(face_normal(0), (Normal{0, 46340, 46340}));
  // The stored Fixed values are averaged, not the doubles behind them.
  for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(vertex_normal(v), (Normal{0, 46340, 46340})) << v;
}

// A vector of length zero has no direction and must come out as zero instead of being divided by
// its length. With the degenerate neighbour the average is (0, 0, 32768), which normalises back to
// 65536.
TEST_F(Normals, DegenerateCasesGiveTheZeroVector) {
  const struct {
    const char* what;
    std::vector<Point> points;
    std::vector<std::vector<int32_t>> face_list;
    int32_t vertex;
    Normal vertex_expected;
  } cases[] = {
      {"collinear corners", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}}, 0, {0, 0, 0}},
      {"coincident corners", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {{0, 1, 2}}, 1, {0, 0, 0}},
      {"a face of two corners reads vertex 0 in slot 2", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, 1, {0, 0, 0}},
      {"a corner no face lists", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {{0, 1, 2}}, 3, {0, 0, 0}},
      {"opposite faces cancel", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}, 0, {0, 0, 0}},
      // A degenerate face adds nothing to the sum but still counts; the average
      // normalises back to the healthy face's direction.
      {"a degenerate neighbour", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 1, 3}},
       0, {0, 0, 65536}},
  };
  for (const auto& c : cases) {
    clear_scene();
    for (const Point& p : c.points) add_vertex(p);
    for (const auto& f : c.face_list) add_face(f);
    compute_normals();
    EXPECT_EQ(vertex_normal(c.vertex), c.vertex_expected) << c.what;
  }
}

// Checks the face record itself, with corners 1 and 2 on opposite sides of corner 0 along one
// line.
TEST_F(Normals, DegenerateFaceNormalIsZero) {
  add_vertex({0, 0, 0});
  add_vertex({1, 1, 1});
  add_vertex({-4, -4, -4});
  add_face({0, 1, 2});
  compute_normals();
  EXPECT_EQ(face_normal(0), (Normal{0, 0, 0}));
}

TEST_F(Normals, NegativeCountsMeanNoRecords) {
  add_vertex({0, 0, 0});
  add_vertex({1, 0, 0});
  add_vertex({0, 1, 0});
  add_face({0, 1, 2});
  // The records stay valid and only the counts change. If the face were still processed, its
  // normal would be (0, 0, 65536) instead of the cleared zero.
  face_count = -1;
  vertex_count = -3;
  compute_normals();
  EXPECT_EQ(face_normal(0), (Normal{0, 0, 0}));
  EXPECT_EQ(vertex_normal(0), (Normal{0, 0, 0}));
}

// Each component is -65536 / sqrt(3), about -37837.23, truncated toward zero; a floor would give
// -37838.
TEST(Light, PointsAlongMinusOneMinusOneMinusOne) {
  init_light();
  EXPECT_EQ(light_x, -37837);
  EXPECT_EQ(light_y, -37837);
  EXPECT_EQ(light_z, -37837);
}

}  // namespace
