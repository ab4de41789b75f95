// Rotated normals and the shade of every corner.
#include <gtest/gtest.h>

#include <cstdint>

#include "geometry/fixed.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "scene/scene.h"

namespace {

// Checks how a corner's normal turns with the scene angles and becomes a shade. The tests write
// into the global scene store (vertices, faces, counts, angles), run rotate_normals and then
// shade_vertices, and read the results from the same records. That order matters, since shading
// reads the rnx, rny and rnz that rotation leaves; tests that begin with a model run
// compute_normals before both. The trig tables and the light are set once for the suite.
struct Triple {
  int32_t x, y, z;
};

struct Angles {
  int32_t x, y, z;
};

class Shading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_trig_tables();
    init_light();
  }
  // Tests that set no angles rely on this to start at 0, whatever the test before left in the
  // globals.
  void SetUp() override { clear_scene(); }
};

TEST_F(Shading, RotatedNormalsAndShadesOfTheTable) {
  // At angles 0 the turn swaps y and z, so (0, 0, 65536) comes out as (0, 65536, 0). An angle of
  // 256 is a quarter turn.
  const struct {
    Triple normal;
    Angles angles;
    Triple rotated;
    int32_t shade;
  } cases[] = {
      {{-37837, -37837, -37837}, {0, 0, 0}, {-37837, -37837, -37837}, 143},
      {{37837, 37837, 37837}, {0, 0, 0}, {37837, 37837, 37837}, 16},
      {{65536, 0, 0}, {0, 0, 0}, {65536, 0, 0}, 43},
      {{0, 0, 65536}, {0, 0, 0}, {0, 65536, 0}, 43},
      {{46340, -46340, 0}, {0, 0, 0}, {46340, 0, -46340}, 80},
      {{0, 65536, 0}, {0, 256, 0}, {-65536, 0, 0}, 116},
      {{65536, 0, 0}, {0, 0, 256}, {0, 65536, 0}, 43},
      {{0, 46340, 46340}, {128, 0, 0}, {0, 65534, 0}, 43},
      {{0, -65536, 0}, {40, 96, 200}, {26890, 27888, -52857}, 78},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 80},
      {{0, 0, 0}, {40, 96, 200}, {0, 0, 0}, 80},
      {{0, 0, 0}, {1023, 511, 7}, {0, 0, 0}, 80},
  };
  for (const auto& c : cases) {
    clear_scene();
    vertex_count = 1;
    vertices[0].nx = c.normal.x;
    vertices[0].ny = c.normal.y;
    vertices[0].nz = c.normal.z;
    angle_x = c.angles.x;
    angle_y = c.angles.y;
    angle_z = c.angles.z;
    rotate_normals();
    shade_vertices();
    const Vertex& v = vertices[0];
    SCOPED_TRACE(::testing::Message() << "normal (" << c.normal.x << ", " << c.normal.y << ", "
                                      << c.normal.z << ") at " << c.angles.x << ", " << c.angles.y
                                      << ", " << c.angles.z);
    EXPECT_EQ(v.rnx, c.rotated.x);
    EXPECT_EQ(v.rny, c.rotated.y);
    EXPECT_EQ(v.rnz, c.rotated.z);
    EXPECT_EQ(v.shade, c.shade);
  }
}

// A rotated normal whose dot product with the light is exactly d: the light's
// first component alone carries it, since one raw step of rnx moves the product
// by less than one.
void set_rotated_normal_for(Vertex& v, int32_t d) {
  // The product needs 64 bits: 66560 * 65536 is about 4.4e9. The quotient is cut toward zero, so
  // the loop also tries its neighbours on both sides.
  const int64_t estimate = static_cast<int64_t>(d) * 65536 / light_x;
  for (int64_t r = estimate - 4; r <= estimate + 4; ++r) {
    if (fixed_mul(static_cast<int32_t>(r), light_x) == d) {
      v.rnx = static_cast<int32_t>(r);
      v.rny = 0;
      v.rnz = 0;
      return;
    }
  }
  // FAIL returns from this helper only, which is why it must be void; the calling test goes on to
  // its own check.
  FAIL() << "no normal gives d = " << d;
}

TEST_F(Shading, DotProductMapsToShadeByFloorOfDOver1024) {
  // The shade is 80 + floor(d / 1024). For d = -1 the floor is -1 and the shade 79, where
  // truncation would give 80; for d = -65537 it is -65, giving 15.
  const struct {
    int32_t d, shade;
  } cases[] = {
      {-66560, 15}, {-65537, 15}, {-65536, 16}, {-64513, 16}, {-64512, 17}, {-63489, 17},
      {-1025, 78},  {-1024, 79},  {-1, 79},     {0, 80},      {1023, 80},   {1024, 81},
      {2047, 81},   {64512, 143}, {65535, 143}, {65536, 144}, {66559, 144},
  };
  for (const auto& c : cases) {
    clear_scene();
    vertex_count = 1;
    set_rotated_normal_for(vertices[0], c.d);
    shade_vertices();
    EXPECT_EQ(vertices[0].shade, c.shade) << "d = " << c.d;
  }
}

TEST_F(Shading, ShadesEveryLiveCornerUsedOrNot) {
  vertex_count = 3;
  vertices[0].nz = 65536;   // rotated to (0, 65536, 0) at angles 0
  vertices[1].nx = -65536;  // no face lists any of them
  // Its normal is zero, so the 7 must give way to 80, while the same 7 in vertex 3, at index
  // vertex_count, must survive.
  vertices[2].shade = 7;
  vertices[3].shade = 7;  // not live
  rotate_normals();
  shade_vertices();
  EXPECT_EQ(vertices[0].shade, 43);
  EXPECT_EQ(vertices[1].shade, 116);
  EXPECT_EQ(vertices[2].shade, 80);
  EXPECT_EQ(vertices[3].shade, 7);
}

// A degenerate face gives its corners no NaN to carry into the frame: they shade
// as if perpendicular to the light.
TEST_F(Shading, DegenerateNormalShadesAsPerpendicular) {
  vertex_count = 3;
  vertices[1].x = 65536;
  vertices[2].x = 2 * 65536;
  face_count = 1;
  faces[0].count = 3;
  faces[0].index[0] = 0;
  faces[0].index[1] = 1;
  faces[0].index[2] = 2;
  compute_normals();
  angle_x = 40;
  angle_y = 96;
  angle_z = 200;
  rotate_normals();
  shade_vertices();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(vertices[i].shade, 80) << i;
}

// The worked tetrahedron: every face normal points away from the corner it
// lacks, every corner normal along its own position, and at angles 0 only
// vertex 0 faces away from the light.
TEST_F(Shading, WorkedTetrahedronNormalsAndFirstShades) {
  const Triple corners[] = {{100, 100, 100}, {100, -100, -100}, {-100, 100, -100}, {-100, -100, 100}};
  const int32_t face_corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
  vertex_count = 4;
  for (int32_t i = 0; i < 4; ++i) {
    vertices[i].x = corners[i].x * 65536;
    vertices[i].y = corners[i].y * 65536;
    vertices[i].z = corners[i].z * 65536;
  }
  face_count = 4;
  for (int32_t f = 0; f < 4; ++f) {
    faces[f].count = 3;
    for (int32_t s = 0; s < 3; ++s) faces[f].index[s] = face_corners[f][s];
  }
  compute_normals();
  // Face 0 lists corners 0, 1 and 2 and so lacks 3, at (-100, -100, 100); its normal must have the
  // opposite signs, (37837, 37837, -37837). 37837 is 65536 / sqrt(3).
  const int32_t missing_corner[4] = {3, 1, 2, 0};
  for (int32_t f = 0; f < 4; ++f) {
    const Triple away = corners[missing_corner[f]];
    EXPECT_EQ(faces[f].nx, away.x < 0 ? 37837 : -37837) << f;
    EXPECT_EQ(faces[f].ny, away.y < 0 ? 37837 : -37837) << f;
    EXPECT_EQ(faces[f].nz, away.z < 0 ? 37837 : -37837) << f;
  }
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices[i].nx, corners[i].x > 0 ? 37837 : -37837) << i;
    EXPECT_EQ(vertices[i].ny, corners[i].y > 0 ? 37837 : -37837) << i;
    EXPECT_EQ(vertices[i].nz, corners[i].z > 0 ? 37837 : -37837) << i;
  }
  rotate_normals();
  shade_vertices();
  // Vertex 1 has one component turned from the light and two toward it, which leaves a third of
  // full strength: 65536 / 3 = 21845, floor(21845 / 1024) = 21, shade 101.
  const int32_t shades[4] = {16, 101, 101, 101};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(vertices[i].shade, shades[i]) << i;
}

TEST_F(Shading, NegativeVertexCountShadesNothing) {
  // Had vertex 0 been processed, its rnx would be 65536 and its shade 43.
  vertex_count = -2;
  vertices[0].nx = 65536;
  rotate_normals();
  shade_vertices();
  EXPECT_EQ(vertices[0].rnx, 0);
  EXPECT_EQ(vertices[0].shade, 0);
}

}  // namespace
