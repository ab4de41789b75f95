// Facing test, depth keys and the far-to-near order of the listed faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/visibility.h"
#include "scene/scene.h"

namespace {

// Checks cull_faces, sort_faces and compare_faces against the global scene store, which the tests
// fill by hand. cull_faces rebuilds visible_faces and visible_count from the screen corners of the
// faces below face_count; sort_faces then writes a sort_key for those faces and puts the listed
// ones in ascending key order, so tests of the drawing order call the two in that sequence.
// Because this state is shared, the fixture clears it before each test, and loops that build one
// scene per case clear it again.
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();

struct Corner {
  int32_t sx, sy, depth;
};

class Visibility : public ::testing::Test {
 protected:
  // visible_count is reset alongside the scene so that a test which sorts without culling first,
  // as the sort key test does, starts from an empty list.
  void SetUp() override { clear_scene(); visible_count = 0; }

  // One vertex per corner, in order, and one face using them in that order.
  static int32_t add_face(const std::vector<Corner>& corners) {
    // Checked before anything is written, so a face that does not fit leaves both counts as they
    // were.
    if (vertex_count + static_cast<int32_t>(corners.size()) > max_vertices) {
      ADD_FAILURE() << "fixture would overflow the vertex store";
      return -1;
    }
    const int32_t f = face_count++;
    faces[f].count = static_cast<int32_t>(corners.size());
    for (const Corner& c : corners) {
      const int32_t v = vertex_count++;
      vertices[v].sx = c.sx;
      vertices[v].sy = c.sy;
      vertices[v].depth = c.depth;
      // The corner's position is recovered from its address inside the vector. The loop variable
      // must therefore stay a reference; a copy would lie outside the vector.
      faces[f].index[&c - corners.data()] = v;
    }
    return f;
  }

  static std::vector<int32_t> listed() {
    return std::vector<int32_t>(visible_faces, visible_faces + visible_count);
  }
};

struct FacingCase {
  const char* name;
  std::vector<Corner> corners;
  bool listed;
};

// The t in the case names is (x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0). For (10, 10), (10, 14), (18,
// 10) that is 0 * 0 - 8 * 4 = -32, and the face is listed. Corners in a line or on one pixel give
// 0, which is not enough.
TEST_F(Visibility, FacingTestListsOnlyStrictlyCounterClockwiseFaces) {
  const FacingCase cases[] = {
      {"counter-clockwise, t = -32", {{10, 10, 0}, {10, 14, 0}, {18, 10, 0}}, true},
      {"the same corners clockwise, t = +32", {{10, 10, 0}, {18, 10, 0}, {10, 14, 0}}, false},
      {"first three in a line, the fourth encloses area",
       {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {20, 40, 0}}, false},
      {"first three in a line the other way round",
       {{30, 10, 0}, {20, 10, 0}, {10, 10, 0}, {20, 40, 0}}, false},
      {"two corners on one pixel", {{50, 50, 0}, {50, 50, 0}, {60, 40, 0}}, false},
      {"all three on one pixel", {{7, 7, 0}, {7, 7, 0}, {7, 7, 0}}, false},
      {"only the first three corners count",
       {{10, 10, 0}, {10, 14, 0}, {18, 10, 0}, {300, 300, 0}, {-400, 5, 0}}, true},
      {"corners off the screen", {{-100, -100, 0}, {-100, 400, 0}, {500, -100, 0}}, true},
  };
  for (const FacingCase& c : cases) {
    // Without a fresh scene the faces of earlier cases would be counted too, and the expected 0 or
    // 1 would not hold.
    SetUp();
    add_face(c.corners);
    cull_faces();
    EXPECT_EQ(visible_count, c.listed ? 1 : 0) << c.name;
  }
}

// Counts 2, 1 and 0 give the same result for the same slots, so culling does not consult the
// count. Unused slots must therefore hold a valid vertex number.
TEST_F(Visibility, FacesOfFewerThanThreeCornersAreTestedOnTheirFirstThreeSlots) {
  // Vertex 0 sits at (18, 10); slot 2 is left at 0, as the reader leaves unused slots.
  const Corner at[3] = {{18, 10, 0}, {10, 10, 0}, {10, 14, 0}};
  vertex_count = 3;
  for (int32_t v = 0; v < 3; ++v) {
    vertices[v].sx = at[v].sx;
    vertices[v].sy = at[v].sy;
  }
  face_count = 1;
  const struct {
    int32_t count, first, second;
    bool listed;
  } cases[] = {
      {2, 1, 2, true},   // (10, 10), (10, 14), (18, 10): t = -32
      {2, 2, 1, false},  // (10, 14), (10, 10), (18, 10): t = +32
      {1, 1, 2, true},
      {0, 1, 2, true},
      {2, 1, 1, false},  // two slots on one vertex
  };
  for (const auto& c : cases) {
    faces[0].count = c.count;
    faces[0].index[0] = c.first;
    faces[0].index[1] = c.second;
    faces[0].index[2] = 0;
    cull_faces();
    EXPECT_EQ(visible_count, c.listed ? 1 : 0)
        << "count " << c.count << ", slots " << c.first << ", " << c.second << ", 0";
  }
}

// Face 0 has t = 5 * 55 - 55 * 50 = -2475 and is listed; face 2 has 50 * 50 - 5 * 5 = 2475 and is
// not. Each face touches both depths, so every key is 2 * (-1124 - 924) = -4096.
TEST_F(Visibility, TetrahedronInItsFirstFrame) {
  const Corner at[4] = {{132, 72, -924}, {137, 122, -1124}, {187, 127, -924}, {182, 77, -1124}};
  const int32_t corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
  vertex_count = 4;
  for (int32_t v = 0; v < 4; ++v) {
    vertices[v].sx = at[v].sx;
    vertices[v].sy = at[v].sy;
    vertices[v].depth = at[v].depth;
  }
  face_count = 4;
  for (int32_t f = 0; f < 4; ++f) {
    faces[f].count = 3;
    for (int32_t j = 0; j < 3; ++j) faces[f].index[j] = corners[f][j];
  }
  cull_faces();
  EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1}));
  sort_faces();
  for (int32_t f = 0; f < 4; ++f) EXPECT_EQ(faces[f].sort_key, -4096) << "face " << f;
  EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1})) << "equal keys keep listing order";
}

struct KeyCase {
  const char* name;
  std::vector<int32_t> depths;
  int32_t key;
};

// For -1030, -1010, -1020 the key is 2 * (-1030 - 1010) = -4080; the middle depth has no effect.
// The starting values 65535 and -65536 add up to -1, hence -2 for no corners. With int_max, 2 *
// (65535 + 2147483647) = 4295098364, which wraps to 131068.
TEST_F(Visibility, SortKeyIsTwiceTheSumOfNearestAndFarthestDepth) {
  const KeyCase cases[] = {
      {"three corners", {-1030, -1010, -1020}, -4080},
      {"all at one depth", {-900, -900, -900}, -3600},
      {"no corners keeps the starting values", {}, -2},
      {"extremes of a Fixed whole part", {-32768, 32767, 0}, -2},
      {"one corner", {-1024}, -4096},
      {"farthest last, nearest first", {-800, -1000, -1200}, -4000},
      // Depths outside a whole part's range only come from a hostile file; the sum wraps.
      {"depths beyond 16 bits: lo keeps 65535, the sum wraps", {int_max, int_max}, 131068},
      {"the most negative depths: hi keeps -65536, the sum wraps", {int_min, int_min}, -131072},
  };
  for (const KeyCase& c : cases) {
    SetUp();
    std::vector<Corner> corners;
    for (int32_t d : c.depths) corners.push_back({0, 0, d});
    add_face(corners);
    sort_faces();
    EXPECT_EQ(faces[0].sort_key, c.key) << c.name;
  }
}

TEST_F(Visibility, FarFacesAreDrawnFirstAndUnlistedFacesStillGetKeys) {
  add_face({{10, 10, -900}, {10, 14, -900}, {18, 10, -900}});     // near, listed
  add_face({{10, 10, -1000}, {18, 10, -1000}, {10, 14, -1000}});  // turned away
  add_face({{10, 10, -1030}, {10, 14, -1010}, {18, 10, -1020}});  // far, listed
  // A stale key that sort_faces must replace although face 1 is not listed: 2 * (-1000 - 1000) =
  // -4000.
  faces[1].sort_key = 12345;
  cull_faces();
  EXPECT_EQ(listed(), (std::vector<int32_t>{0, 2}));
  sort_faces();
  EXPECT_EQ(listed(), (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(faces[1].sort_key, -4000);
}

// The arguments point to face numbers, and the keys are looked up in faces. The int_min and
// int_max pairs rule out comparing by subtraction: int_min - int_max wraps to 1, the wrong sign.
TEST_F(Visibility, CompareFacesIsThreeWayOnSignedKeys) {
  face_count = 2;
  const struct {
    int32_t a, b, result;
  } cases[] = {{-4080, -3600, -1}, {-3600, -4080, 1}, {-2, -2, 0},
               {int_min, int_max, -1}, {int_max, int_min, 1}, {0, -1, 1}};
  const int32_t first = 0, second = 1;
  for (const auto& c : cases) {
    faces[0].sort_key = c.a;
    faces[1].sort_key = c.b;
    EXPECT_EQ(compare_faces(&first, &second), c.result) << c.a << " vs " << c.b;
  }
}

TEST_F(Visibility, EqualKeysKeepListingOrderAtFullCapacity) {
  // Every face listed, keys drawn from a handful of values so that most are equal;
  // the order must be by key, then by face number.
  // Three corners per depth level, shared by the faces of that level.
  constexpr int32_t levels = 7;
  // Sharing corners keeps the scene within the store: 300 faces with three vertices each would
  // need 900, and only 600 fit.
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t depth = -1000 - level * 10;
    const Corner corners[3] = {{10, 10, depth}, {10, 14, depth}, {18, 10, depth}};
    for (int32_t j = 0; j < 3; ++j) {
      vertices[3 * level + j].sx = corners[j].sx;
      vertices[3 * level + j].sy = corners[j].sy;
      vertices[3 * level + j].depth = corners[j].depth;
    }
  }
  vertex_count = 3 * levels;
  std::mt19937 random(5);
  for (int32_t f = 0; f < max_faces; ++f) {
    const int32_t level = static_cast<int32_t>(random() % levels);
    faces[f].count = 3;
    for (int32_t j = 0; j < 3; ++j) faces[f].index[j] = 3 * level + j;
  }
  for (int32_t listed_count : {max_faces, 1, 2, 3, 17, 64, 129, 255}) {
    face_count = listed_count;
    cull_faces();
    ASSERT_EQ(visible_count, listed_count);
    sort_faces();
    std::vector<int32_t> expected(listed_count);
    for (int32_t f = 0; f < listed_count; ++f) expected[f] = f;
    // The reference order starts as ascending face numbers and uses the keys sort_faces has just
    // written, so this checks the order and not the key values.
    std::stable_sort(expected.begin(), expected.end(),
                     [](int32_t a, int32_t b) { return faces[a].sort_key < faces[b].sort_key; });
    EXPECT_EQ(listed(), expected) << listed_count << " faces";
  }
}

TEST_F(Visibility, NoFacesOrNegativeCountListsNothing) {
  for (int32_t count : {0, -1, int_min}) {
    face_count = count;
    // A leftover count, which cull_faces must replace even when there is no face to look at.
    visible_count = 7;
    cull_faces();
    sort_faces();
    EXPECT_EQ(visible_count, 0) << count;
  }
}

TEST_F(Visibility, CornersAtIntegerExtremesDoNotOverflow) {
  // Outside 32767 pixels the test's outcome is ours to choose: it wraps as 32-bit
  // arithmetic does. The point here is that nothing overflows (run under UBSan).
  const int32_t extremes[] = {int_min, int_min + 1, -1, 0, 1, int_max - 1, int_max};
  // Seven values squared make 49 faces and 147 vertices, which the store can hold.
  for (int32_t a : extremes)
    for (int32_t b : extremes)
      add_face({{a, b, a}, {b, a, b}, {int_max, int_min, int_min}});
  cull_faces();
  sort_faces();
  EXPECT_LE(visible_count, face_count);
  for (int32_t n = 1; n < visible_count; ++n)
    EXPECT_LE(faces[visible_faces[n - 1]].sort_key, faces[visible_faces[n]].sort_key);
}

}  // namespace
