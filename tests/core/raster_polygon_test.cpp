// The Gouraud filler: the edge walk, the spans, and clipping whatever the corners hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "geometry/tables.h"
#include "raster/frame.h"
#include "raster/polygon.h"
#include "scene/scene.h"

namespace {

// Paints back_buffer with a guard byte, draws one face or walks one edge, then compares all 64000
// bytes or the edge table with an independent expectation. That expectation comes from
// hand-written spans, a closed formula, or ReferenceFiller, which repeats the same arithmetic
// without clipping shortcuts. The scene arrays, edge table and back_buffer are globals that
// outlive a draw, so loops over several faces call SetUp again before each one, except where
// leftovers are the thing under test.
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
// 0xEE is 238, outside the 15 to 144 range from which the random clipped faces take their shades,
// so a stray or absent pixel shows up there.
constexpr uint8_t guard = 0xEE;  // what back_buffer holds where nothing may be written

struct Corner {
  int32_t sx, sy, shade;
};

using Image = std::vector<uint8_t>;

Image untouched() { return Image(64000, guard); }

class Filler : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_scene();
    // init_row_offsets may not have run in this program.
    for (int32_t y = 0; y < 200; ++y) row_offset[y] = 320 * y;
    std::memset(back_buffer, guard, sizeof back_buffer);
    reset_edge_table();
  }

  // 320 and 0 mark an empty row: the right side minus the left gives -320, which no span loop
  // accepts. An edge lowers left_x only below 320 and raises right_x only above 0. The shade
  // tables are not touched.
  static void reset_edge_table() {
    for (int32_t r = 0; r < 200; ++r) {
      left_x[r] = 320;
      right_x[r] = 0;
    }
  }

  // A face of fresh vertices, one per corner, in order.
  static Face& make_face(const std::vector<Corner>& corners) {
    // The face returned is faces[0] itself, so the next call rewrites what an earlier caller still
    // refers to. Corner j becomes vertex j, which keeps the edge order equal to the corner order;
    // that order decides ties.
    clear_scene();
    Face& face = faces[0];
    face_count = 1;
    face.count = static_cast<int32_t>(corners.size());
    for (size_t j = 0; j < corners.size(); ++j) {
      vertices[j].sx = corners[j].sx;
      vertices[j].sy = corners[j].sy;
      vertices[j].shade = corners[j].shade;
      face.index[j] = static_cast<int32_t>(j);
    }
    vertex_count = face.count;
    return face;
  }

  static Image drawn() { return Image(back_buffer, back_buffer + 64000); }
};

// Where two images differ, as "(x, y): got, want", for the first few.
std::string differences(const Image& got, const Image& want) {
  std::string text;
  int shown = 0;
  for (int32_t i = 0; i < 64000 && shown < 8; ++i) {
    if (got[i] == want[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "(%d, %d): %d want %d; ", i % 320, i / 320, got[i], want[i]);
    text += line;
    ++shown;
  }
  return text;
}

// The filler as plainly stated: 32-bit steps, every row of an edge walked by
// additions, every span walked from its left extreme, pixels kept only where
// they fall on the screen. Exact while corners stay within a few thousand pixels.
struct ReferenceFiller {
  // For each row, the leftmost column and its shade, then the rightmost column and its shade.
  // Columns are stored unclamped and may lie off the screen.
  int32_t lx[200], ls[200], rx[200], rs[200];

  void reset() {
    for (int32_t r = 0; r < 200; ++r) lx[r] = 320, rx[r] = 0, ls[r] = rs[r] = 0;
  }

  void edge(int32_t x1, int32_t y1, int32_t s1, int32_t x2, int32_t y2, int32_t s2) {
    // The shades swap along with the ends, so both directions of an edge give the same start value
    // and the same truncated steps.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2), std::swap(s1, s2);
    const int32_t dy = y2 - y1;
    // A level edge crosses no row, and going on would divide by zero.
    if (dy == 0) return;
    // Steps are 16.16 fixed point, and the division truncates toward zero. The product fits 32
    // bits only while the ends differ by less than 32768.
    const int32_t x_step = ((x2 - x1) * 65536) / dy;
    const int32_t s_step = ((s2 - s1) * 65536) / dy;
    int32_t x = x1 * 65536, s = s1 * 65536;
    // The lower end's row is left out, so where one edge ends and the next goes on downward, the
    // shared corner's row is entered once.
    for (int32_t r = y1; r < y2; ++r) {
      if (r >= 0 && r <= 199) {
        // Strict comparisons let the first edge keep its shade when a later one reaches the same
        // column. Both tests run for each row, since a single edge may be the left and the right
        // extreme at once.
        if ((x >> 16) < lx[r]) lx[r] = x >> 16, ls[r] = s >> 16;
        if ((x >> 16) > rx[r]) rx[r] = x >> 16, rs[r] = s >> 16;
      }
      // Stepping goes on through rows above the screen too; row 0 then holds the sum of the
      // truncated steps, not a freshly interpolated value.
      x += x_step;
      s += s_step;
    }
  }

  void polygon(const std::vector<Corner>& c, Image& image) {
    reset();
    const int32_t n = static_cast<int32_t>(c.size());
    for (int32_t i = 0; i + 1 < n; ++i)
      edge(c[i].sx, c[i].sy, c[i].shade, c[i + 1].sx, c[i + 1].sy, c[i + 1].shade);
    // The closing edge runs from the last corner back to corner 0. With one corner it joins that
    // corner to itself and enters no row; c must not be empty, because c[0] is read regardless.
    const int32_t m = n > 0 ? n - 1 : 0;
    edge(c[m].sx, c[m].sy, c[m].shade, c[0].sx, c[0].sy, c[0].shade);
    for (int32_t r = 0; r < 200; ++r) {
      const int32_t w = rx[r] - lx[r];
      if (w <= 0) continue;
      // The shade step is truncated as well. From 20 to 16 over three columns it is -262144 / 3 =
      // -87381, and the running values shift down to 20, 18 and 17.
      const int32_t step = ((rs[r] - ls[r]) * 65536) / w;
      int32_t s = ls[r] * 65536;
      for (int32_t x = lx[r]; x < rx[r]; ++x) {
        // Columns off the screen are skipped but still advance the shade, so the first visible
        // pixel has the shade it would have in the unclipped span.
        if (x >= 0 && x < 320) image[320 * r + x] = static_cast<uint8_t>(s >> 16);
        s += step;
      }
    }
  }
};

struct Span {
  int32_t row, first_column;
  std::vector<uint8_t> shades;
};

struct FillCase {
  const char* name;
  std::vector<Corner> corners;
  std::vector<Span> spans;  // everything else stays untouched
};

TEST_F(Filler, FillsHalfOpenRowsAndColumnsPixelForPixel) {
  // In the triangle's row 11 the vertical edge gives column 10, shade 20, and the slanted one
  // column 18 - 2 = 16, shade 48 - 4 = 44. The step is 24 / 6 = 4, so columns 10 to 15 get 20 to
  // 40 and column 16 stays untouched.
  const FillCase cases[] = {
      {"right-angled triangle",
       {{10, 10, 16}, {10, 14, 32}, {18, 10, 48}},
       {{10, 10, {16, 20, 24, 28, 32, 36, 40, 44}},
        {11, 10, {20, 24, 28, 32, 36, 40}},
        {12, 10, {24, 28, 32, 36}},
        {13, 10, {28, 32}}}},
      {"pointed top: no span in the top corner's row",
       {{2, 0, 100}, {0, 3, 40}, {5, 3, 70}},
       {{1, 1, {80, 85}}, {2, 0, {60, 65, 70, 75}}}},
      {"falling ramp is floored",
       {{0, 0, 20}, {0, 1, 20}, {3, 1, 16}, {3, 0, 16}},
       {{0, 0, {20, 18, 17}}}},
      {"corners on both screen edges",
       {{0, 198, 30}, {0, 200, 30}, {320, 200, 30}, {320, 198, 30}},
       {{198, 0, std::vector<uint8_t>(320, 30)}, {199, 0, std::vector<uint8_t>(320, 30)}}},
      {"notched outline is filled straight across",
       {{0, 0, 50}, {0, 2, 50}, {9, 2, 50}, {9, 0, 50}, {5, 1, 50}},
       {{0, 0, std::vector<uint8_t>(9, 50)}, {1, 0, std::vector<uint8_t>(9, 50)}}},
  };
  for (const FillCase& c : cases) {
    SetUp();
    draw_polygon(make_face(c.corners));
    Image want = untouched();
    for (const Span& span : c.spans)
      for (size_t k = 0; k < span.shades.size(); ++k)
        want[320 * span.row + span.first_column + k] = span.shades[k];
    EXPECT_EQ(drawn(), want) << c.name << ": " << differences(drawn(), want);
  }
}

// A face can be empty in two ways: no edge crosses a row, or the left and right extremes meet in
// the same column and the width is 0.
TEST_F(Filler, FacesWithoutAreaDrawNothing) {
  const struct {
    const char* name;
    std::vector<Corner> corners;
    int32_t count;  // as stored, which may differ from the corners given
  } cases[] = {
      {"no corners", {{50, 50, 80}}, 0},
      {"one corner", {{50, 50, 80}}, 1},
      {"two corners: the segment twice", {{50, 50, 80}, {90, 120, 20}}, 2},
      {"all corners in one row", {{10, 60, 80}, {200, 60, 20}, {100, 60, 50}, {5, 60, 90}}, 4},
      {"all corners in one column", {{70, 10, 80}, {70, 100, 20}, {70, 150, 50}}, 3},
      // A negative count (a count field of 0x8000 or more) closes on corner 0 alone.
      {"negative count", {{50, 50, 80}}, -5},
      {"most negative count", {{50, 50, 80}}, int_min},
  };
  for (const auto& c : cases) {
    SetUp();
    Face& face = make_face(c.corners);
    // The count is replaced after make_face has stored the corners, so the vertices stay valid
    // while the count does not match them. For INT32_MIN, count - 1 would not fit in 32 bits.
    face.count = c.count;
    draw_polygon(face);
    EXPECT_EQ(drawn(), untouched()) << c.name << ": " << differences(drawn(), untouched());
  }
}

TEST_F(Filler, EdgeIsWalkedFromItsUpperEndWhicheverIsPassedFirst) {
  for (bool reversed : {false, true}) {
    reset_edge_table();
    if (reversed) {
      scan_edge(8, 3, 40, 10, 0, 10);
    } else {
      scan_edge(10, 0, 10, 8, 3, 40);
    }
    // The column step is -131072 / 3 = -43690, so x goes 10, 9.33, 8.67 and is floored to 10, 9,
    // 8. The shade rises by 30 / 3 = 10 a row.
    const int32_t xs[3] = {10, 9, 8};
    const int32_t shades[3] = {10, 20, 30};
    for (int32_t r = 0; r < 3; ++r) {
      EXPECT_EQ(left_x[r], xs[r]) << "row " << r << (reversed ? ", reversed" : "");
      EXPECT_EQ(right_x[r], xs[r]) << "row " << r;
      EXPECT_EQ(left_shade[r], shades[r]) << "row " << r;
      EXPECT_EQ(right_shade[r], shades[r]) << "row " << r;
    }
    EXPECT_EQ(left_x[3], 320) << "the lower end's row is not entered";
    EXPECT_EQ(right_x[3], 0);
  }
}

// Both edges stand in column 5. The first yields 16, 32, 48, 64; had the second replaced it, the
// rows would read 40, 60, 80, 100.
TEST_F(Filler, EarlierEdgeKeepsTheShadeOnEqualX) {
  scan_edge(5, 0, 16, 5, 4, 80);
  scan_edge(5, 0, 40, 5, 4, 120);
  for (int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(left_shade[r], 16 + 16 * r) << "row " << r;
    EXPECT_EQ(right_shade[r], 16 + 16 * r) << "row " << r;
  }
}

TEST_F(Filler, EdgesOffTheTopAndBottomEnterTheRowsTheyWouldOnScreen) {
  const struct {
    int32_t x1, y1, s1, x2, y2, s2;
  } edges[] = {
      {5, -50, 20, 300, 150, 140},     {300, -3000, 140, 2, 150, 15},
      {40, 150, 15, 310, 4000, 144},   {0, -5000, 15, 319, 5000, 144},
      {319, -1, 144, 0, 200, 15},      {100, 199, 30, 200, 200, 90},
      {100, -20, 30, 200, 0, 90},      {160, 200, 30, 170, 900, 90},
      {7, -4999, 16, 9, -1, 143},      {50, 0, 15, 50, 199, 144},
  };
  // The edge from row -5000 to 5000 steps by 20905984 / 10000 = 2090, so at row 0 it must stand at
  // 5000 * 2090 = 10450000, column 159. Edges that end at row 0 or start at row 200 must leave the
  // table as it was reset.
  ReferenceFiller reference;
  for (const auto& e : edges) {
    reset_edge_table();
    reference.reset();
    // reset_edge_table leaves the shades alone, and without this a row the edge does not enter
    // would still hold the previous edge's shades.
    for (int32_t r = 0; r < 200; ++r) left_shade[r] = right_shade[r] = 0;
    scan_edge(e.x1, e.y1, e.s1, e.x2, e.y2, e.s2);
    reference.edge(e.x1, e.y1, e.s1, e.x2, e.y2, e.s2);
    for (int32_t r = 0; r < 200; ++r) {
      SCOPED_TRACE(::testing::Message() << "edge (" << e.x1 << ", " << e.y1 << ") to ("
                                        << e.x2 << ", " << e.y2 << "), row " << r);
      ASSERT_EQ(left_x[r], reference.lx[r]);
      ASSERT_EQ(right_x[r], reference.rx[r]);
      ASSERT_EQ(left_shade[r], reference.ls[r]);
      ASSERT_EQ(right_shade[r], reference.rs[r]);
    }
  }
}

TEST_F(Filler, ClippedFacesKeepTheShadesOfTheUnclippedFace) {
  const std::vector<std::vector<Corner>> cases = {
      {{-40, 20, 15}, {-40, 80, 144}, {60, 50, 80}},                 // past the left edge
      {{300, 20, 15}, {250, 90, 60}, {700, 40, 144}},                // past the right edge
      {{100, -90, 15}, {60, 30, 144}, {180, 30, 90}},                // past the top
      {{100, 180, 15}, {60, 420, 144}, {180, 260, 90}},              // past the bottom
      {{-1000, -1000, 15}, {-1000, 1200, 144}, {1300, 1200, 15}, {1300, -1000, 144}},
      {{-3000, 100, 15}, {160, 3000, 144}, {3300, 100, 30}, {160, -2800, 100}},
      {{-1, 0, 15}, {-1, 200, 144}, {321, 200, 90}, {321, 0, 40}},
      {{160, -2, 15}, {-3, 100, 144}, {160, 202, 60}, {323, 100, 120}},
  };
  std::vector<std::vector<Corner>> faces_to_draw = cases;
  // A fixed seed and plain remainders give the same faces on each run and with any standard
  // library, which the standard's distributions do not promise.
  std::mt19937 random(17);
  auto coordinate = [&](int32_t low, int32_t high) {
    return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
  };
  for (int32_t n = 0; n < 300; ++n) {
    // Three to 20 corners. Coordinates differ by at most 4320, so the reference's 32-bit products
    // cannot overflow.
    std::vector<Corner> corners(3 + random() % 18);
    for (Corner& c : corners) c = {coordinate(-2000, 2320), coordinate(-2000, 2200), coordinate(15, 144)};
    faces_to_draw.push_back(corners);
  }
  ReferenceFiller reference;
  for (const auto& corners : faces_to_draw) {
    SetUp();
    draw_polygon(make_face(corners));
    Image want = untouched();
    reference.polygon(corners, want);
    ASSERT_EQ(drawn(), want) << "face from (" << corners[0].sx << ", " << corners[0].sy
                             << "), " << corners.size() << " corners: " << differences(drawn(), want);
  }
}

TEST_F(Filler, EveryFaceStartsFromAFreshEdgeTable) {
  // Faces one after another with no reset between them: nothing of a tall face
  // may reach the spans of a short one, and rows no edge of the current face
  // crossed hold 320 and 0 as after a full reset.
  const std::vector<std::vector<Corner>> sequence = {
      {{10, -50, 30}, {0, 250, 90}, {300, 100, 60}},
      {{100, 100, 40}, {100, 104, 50}, {120, 100, 60}},
      {{5, 0, 20}, {5, 199, 140}, {315, 199, 20}, {315, 0, 140}},
      {{50, 180, 20}, {40, 190, 80}, {60, 190, 50}},
      {{50, 50, 20}, {90, 50, 80}},
      {{0, 20, 20}, {0, 30, 80}, {-30, 25, 50}},
      {{160, 100, 20}, {150, 120, 80}, {170, 120, 50}},
  };
  ReferenceFiller reference;
  for (const auto& corners : sequence) {
    // Only the picture is cleared. Calling SetUp would reset the edge table and hide anything the
    // previous face left in it.
    std::memset(back_buffer, guard, sizeof back_buffer);
    draw_polygon(make_face(corners));
    Image want = untouched();
    reference.polygon(corners, want);
    EXPECT_EQ(drawn(), want) << "face from (" << corners[0].sx << ", " << corners[0].sy
                             << "): " << differences(drawn(), want);
    // The table itself is compared, off-screen columns included: row 25 of the face reaching
    // column -30 must hold -30 on the left. After the level two-corner face, each row must read
    // 320 and 0.
    for (int32_t r = 0; r < 200; ++r) {
      EXPECT_EQ(left_x[r], reference.lx[r]) << "row " << r;
      EXPECT_EQ(right_x[r], reference.rx[r]) << "row " << r;
    }
  }
}

TEST_F(Filler, CornersAtIntegerExtremesAreClippedExactly) {
  // A band from column INT32_MIN to INT32_MAX whose shade climbs by one a column
  // from INT32_MIN: the shade at column x is x itself.
  draw_polygon(make_face({{int_min, 10, int_min}, {int_min, 20, int_min},
                          {int_max, 20, int_max}, {int_max, 10, int_max}}));
  // Width and shade range are both 4294967295, too large for a signed 32-bit difference, and their
  // quotient is exactly one shade a column. Only the low byte is stored, so column 300 holds 44.
  Image want = untouched();
  for (int32_t r = 10; r < 20; ++r)
    for (int32_t x = 0; x < 320; ++x) want[320 * r + x] = static_cast<uint8_t>(x);
  EXPECT_EQ(drawn(), want) << "wide band: " << differences(drawn(), want);

  // A column band from row INT32_MIN to INT32_MAX, shade climbing by one a row.
  SetUp();
  draw_polygon(make_face({{10, int_min, int_min}, {10, int_max, int_max},
                          {20, int_max, int_max}, {20, int_min, int_min}}));
  // Both sides have the same shade in a row, so the ten columns are flat and the value comes from
  // the edge walk alone.
  want = untouched();
  for (int32_t r = 0; r < 200; ++r)
    for (int32_t x = 10; x < 20; ++x) want[320 * r + x] = static_cast<uint8_t>(r);
  EXPECT_EQ(drawn(), want) << "tall band: " << differences(drawn(), want);

  // The half-plane left of the diagonal x = y: row r covers columns 0 .. r - 1.
  SetUp();
  draw_polygon(make_face({{int_min, int_min, 80}, {int_min, int_max, 80}, {int_max, int_max, 80}}));
  // Row 0 has its right extreme at column 0 and draws nothing; row 199 fills columns 0 to 198.
  want = untouched();
  for (int32_t r = 0; r < 200; ++r)
    for (int32_t x = 0; x < std::min(r, 320); ++x) want[320 * r + x] = 80;
  EXPECT_EQ(drawn(), want) << "diagonal: " << differences(drawn(), want);
}

// Only the bounds are checked, since the reference's 32-bit steps would overflow on such corners.
TEST_F(Filler, HostileCornersWriteOnlyInsideTheirClippedBoundingBox) {
  const int32_t special[] = {int_min, int_min + 1, -65536, -32769, -1, 0,
                             1,       199,         200,    319,    320, 32768, int_max};
  std::mt19937 random(23);
  // One draw in three is a boundary value, one any 32-bit pattern, and one lies from -340 to 659,
  // so that many edges do cross the screen.
  auto value = [&]() -> int32_t {
    switch (random() % 3) {
      case 0: return special[random() % (sizeof special / sizeof special[0])];
      case 1: return static_cast<int32_t>(random());
      default: return static_cast<int32_t>(random() % 1000) - 340;
    }
  };
  for (int32_t n = 0; n < 2000; ++n) {
    std::vector<Corner> corners(1 + random() % 20);
    for (Corner& c : corners) c = {value(), value(), value()};
    SetUp();
    draw_polygon(make_face(corners));
    // The box starts inside out and the first corner sets all four sides; each face has at least
    // one.
    int64_t left = int_max, right = int_min, top = int_max, bottom = int_min;
    for (const Corner& c : corners) {
      left = std::min<int64_t>(left, c.sx), right = std::max<int64_t>(right, c.sx);
      top = std::min<int64_t>(top, c.sy), bottom = std::max<int64_t>(bottom, c.sy);
    }
    for (int32_t i = 0; i < 64000; ++i) {
      if (back_buffer[i] == guard) continue;
      const int32_t x = i % 320, y = i / 320;
      // The right and bottom limits are exclusive, as the fill is, so a one-corner face has an
      // empty box and may write nothing.
      ASSERT_TRUE(x >= left && x < right && y >= top && y < bottom)
          << "pixel (" << x << ", " << y << ") written by face " << n << " outside ["
          << left << ", " << right << ") x [" << top << ", " << bottom << ")";
    }
  }
}

}  // namespace
