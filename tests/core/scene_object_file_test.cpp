// The object reader: the worked tetrahedron, crafted byte strings, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene/object_file.h"
#include "scene/scene.h"
#include "support/test_support.h"

namespace {

// Checks that an object file is either stored whole or refused with a reason. check_object judges
// the bytes, store_object fills the global scene and describe_object_problem words a refusal; the
// small helpers below run them on a string. Most files are written as lists of integers, which
// v10_bytes packs into two bytes each: vertex count, three coordinates per vertex, face count,
// then per face a corner count, its vertex numbers and one trailing value. store_bytes clears the
// scene first, so the globals show only the latest file.
const std::vector<int> tetrahedron = {4,    100,  100, 100, 100, -100, -100, -100, 100, -100, -100, -100, 100,
                                      4,    3,    0,   1,   2,   0,    3,    0,    2,   3,    0,    3,    0,
                                      3,    1,    0,   3,   1,   3,    2,    0};

ObjectCheck check_bytes(const std::string& bytes) {
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()), check);
  return check;
}

// The result comes from a separate check of the same bytes, not from store_object. A test has to
// look at the scene globals to learn what was really stored.
bool store_bytes(const std::string& bytes) {
  clear_scene();
  store_object(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return check_bytes(bytes).problem == object_whole;
}

// The buffer is local, but returning it as a std::string copies the text, so the result outlives
// it.
std::string reason_of(const std::string& bytes) {
  char text[200];
  describe_object_problem(check_bytes(bytes), text, sizeof text);
  return text;
}

TEST(ObjectReader, WorkedTetrahedronIsSixtyEightBytesAndLoadsAsListed) {
  const std::string bytes = v10_bytes(tetrahedron);
  // 1 vertex count, 4 * 3 coordinates, 1 face count and 4 * 5 face values make 34 values, or 68
  // bytes.
  ASSERT_EQ(bytes.size(), 68u);
  ASSERT_TRUE(store_bytes(bytes));
  EXPECT_EQ(check_bytes(bytes).used_bytes, 68);
  EXPECT_EQ(vertex_count, 4);
  // Coordinates are stored with 16 fraction bits: 100 * 65536 = 6553600.
  const int32_t u = 6553600;
  const int32_t expected[4][3] = {{u, u, u}, {u, -u, -u}, {-u, u, -u}, {-u, -u, u}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices[i].x, expected[i][0]);
    EXPECT_EQ(vertices[i].y, expected[i][1]);
    EXPECT_EQ(vertices[i].z, expected[i][2]);
    EXPECT_EQ(vertices[i].sx, 0);  // nothing else is written
  }
  EXPECT_EQ(face_count, 4);
  const int32_t corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(faces[f].count, 3);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(faces[f].index[j], corners[f][j]);
    // The slots beyond the count must be 0, because the facing test reads three slots even for a
    // shorter face.
    for (int j = 3; j < max_corners; ++j) EXPECT_EQ(faces[f].index[j], 0);
    EXPECT_EQ(faces[f].sort_key, 0);
  }
}

TEST(ObjectReader, BundledTetrahedronIsTheWorkedExample) {
  // The bundled file and the list above must be changed together, or this fails.
  EXPECT_EQ(read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/tetra.v10"), v10_bytes(tetrahedron));
}

struct WholeCase {
  const char* name;
  std::vector<int> values;
  int32_t vertices;
  int32_t faces;
  int32_t used_bytes;
};

// Files the reader takes, with the counts it stores and where it stops reading.
TEST(ObjectReader, TakesWellFormedAndOddButReadableFiles) {
  // Negative counts are stored as read, so code that uses vertex_count or face_count must treat
  // them as empty. used_bytes stops after the last value needed: for the two-corner face it is 2 +
  // 12 + 2 + 2 + 4 + 2 = 24.
  const WholeCase cases[] = {
      {"two zero counts", {0, 0}, 0, 0, 4},
      {"negative vertex count reads no vertices", {-1, 0}, -1, 0, 4},
      {"0x8000 vertex count", {-32768, -2}, -32768, -2, 4},
      {"negative face count reads no faces", {1, 5, 6, 7, -3}, 1, -3, 10},
      {"zero corners: next value is the trailing one", {1, 0, 0, 0, 1, 0, 9}, 1, 1, 14},
      {"negative corners read none", {1, 0, 0, 0, 1, -4, 9}, 1, 1, 14},
      {"two corners kept", {2, 0, 0, 0, 1, 1, 1, 1, 2, 0, 1, 5}, 2, 1, 24},
      {"trailing bytes ignored", {0, 0, 77, 88}, 0, 0, 4},
      {"negative coordinates", {1, -32768, 32767, -1, 0}, 1, 0, 10},
      {"twenty corners", {1, 0, 0, 0, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       1, 1, 54},
  };
  for (const WholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = v10_bytes(c.values);
    ASSERT_TRUE(store_bytes(bytes)) << reason_of(bytes);
    EXPECT_EQ(vertex_count, c.vertices);
    EXPECT_EQ(face_count, c.faces);
    EXPECT_EQ(check_bytes(bytes).used_bytes, c.used_bytes);
  }
}

TEST(ObjectReader, StoresSignExtendedCoordinatesAsWholeParts) {
  // The extremes just fit in 32 bits: -32768 * 65536 is exactly INT32_MIN, and 32767 * 65536 is
  // 2147418112.
  ASSERT_TRUE(store_bytes(v10_bytes({1, -32768, 32767, -1, 0})));
  EXPECT_EQ(vertices[0].x, INT32_MIN);
  EXPECT_EQ(vertices[0].y, 32767 * 65536);
  EXPECT_EQ(vertices[0].z, -65536);
}

TEST(ObjectReader, ShortFaceKeepsZeroInTheSlotsItLacks) {
  ASSERT_TRUE(store_bytes(v10_bytes({3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 1, 2, 2, 1, 0})));
  EXPECT_EQ(faces[0].count, 2);
  EXPECT_EQ(faces[0].index[0], 2);
  EXPECT_EQ(faces[0].index[1], 1);
  EXPECT_EQ(faces[0].index[2], 0);
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  ObjectProblem problem;
  const char* reason;
};

// Limits are judged before length: the file announcing 601 vertices is only two bytes long, yet it
// is refused for the count. The missing bytes are a lower bound. Two vertices cut at byte 8 need 2
// + 12 + 2 - 8 = 8 more, face count included, while the face cut at byte 28 asks for its last
// vertex number and trailing value, 4 bytes, and leaves out the face after it.
TEST(ObjectReader, RefusesWhatItCannotHoldOrFinish) {
  std::vector<int> too_many_vertices = {601};
  std::vector<int> too_many_faces = {0, 301};
  const RefusedCase cases[] = {
      {"empty file", "", object_ends_early, "it ends at byte 0, inside the vertex count; at least 2 more bytes are needed"},
      {"one byte", std::string(1, '\x04'), object_ends_early,
       "it ends at byte 1, inside the vertex count; at least 1 more byte is needed"},
      {"vertices missing", v10_bytes({2, 1, 2, 3}), object_ends_early,
       "it ends at byte 8, inside the 2 vertices; at least 8 more bytes are needed"},
      {"face count missing", v10_bytes({0}), object_ends_early,
       "it ends at byte 2, inside the face count; at least 2 more bytes are needed"},
      {"face cut", v10_bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 1}), object_ends_early,
       "it ends at byte 28, inside face 0 of 2; at least 4 more bytes are needed"},
      {"trailing value missing", v10_bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 1, 2}), object_ends_early,
       "it ends at byte 30, inside face 0 of 1; at least 2 more bytes are needed"},
      {"601 vertices", v10_bytes(too_many_vertices), object_too_many_vertices,
       "it has 601 vertices, more than the 600 that fit"},
      {"301 faces", v10_bytes(too_many_faces), object_too_many_faces, "it has 301 faces, more than the 300 that fit"},
      {"21 corners", v10_bytes({0, 1, 21}), object_too_many_corners, "face 0 has 21 corners, more than the 20 that fit"},
      {"vertex number too large", v10_bytes({1, 0, 0, 0, 1, 3, 0, 1, 0, 0}), object_vertex_out_of_range,
       "face 0, corner 1 names vertex 1, but the vertices are 0 to 0"},
      {"negative vertex number", v10_bytes({1, 0, 0, 0, 1, 3, 0, 0, -1, 0}), object_vertex_out_of_range,
       "face 0, corner 2 names vertex -1, but the vertices are 0 to 0"},
      {"no vertices at all", v10_bytes({-2, 1, 3, 0, 0, 0, 0}), object_vertex_out_of_range,
       "face 0, corner 0 names vertex 0, but the file has no vertices"},
  };
  // Each case is checked, worded and then stored, since a refusal must also leave no partial scene
  // behind.
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_bytes(c.bytes).problem, c.problem);
    EXPECT_EQ(reason_of(c.bytes), c.reason);
    EXPECT_FALSE(store_bytes(c.bytes));
    EXPECT_EQ(vertex_count, 0);  // refused whole: the store stays empty
    EXPECT_EQ(face_count, 0);
    EXPECT_EQ(vertices[0].x, 0);
  }
}

TEST(ObjectReader, WorkedExampleCutAtEveryOffsetIsRefusedAndLeavesTheStoreEmpty) {
  const std::string whole = v10_bytes(tetrahedron);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string bytes = whole.substr(0, cut);
    const ObjectCheck check = check_bytes(bytes);
    EXPECT_EQ(check.problem, object_ends_early);
    // For a file that ends early, used_bytes is the whole length, even when the cut falls in the
    // middle of a two-byte value.
    EXPECT_EQ(check.used_bytes, static_cast<int32_t>(cut));
    EXPECT_GT(check.needed_bytes, 0);
    // The estimate may fall short but must not exceed the real file: at cut 0 only the 2 bytes of
    // the vertex count are known to be needed, not all 68.
    EXPECT_LE(static_cast<int32_t>(cut) + check.needed_bytes, 68);
    EXPECT_FALSE(store_bytes(bytes));
    EXPECT_EQ(vertex_count, 0);
    EXPECT_EQ(face_count, 0);
  }
}

// Every limit is reached at once: 2 + 600 * 6 + 2 + 300 * (2 + 40 + 2) = 16804 bytes.
// max_object_bytes must equal this sum, so it has to follow any change to the three limits.
TEST(ObjectReader, LargestFileFitsTheReadersImage) {
  std::vector<int> values = {600};
  for (int i = 0; i < 600 * 3; ++i) values.push_back(i % 7);
  values.push_back(300);
  for (int f = 0; f < 300; ++f) {
    values.push_back(20);
    for (int j = 0; j < 20; ++j) values.push_back((f + j) % 600);
    // The trailing value is not a vertex number, so -1 is accepted here although it would be
    // refused as a corner.
    values.push_back(-1);
  }
  const std::string bytes = v10_bytes(values);
  ASSERT_EQ(static_cast<int32_t>(bytes.size()), max_object_bytes);
  ASSERT_TRUE(store_bytes(bytes));
  EXPECT_EQ(faces[299].index[19], (299 + 19) % 600);
}

}  // namespace
