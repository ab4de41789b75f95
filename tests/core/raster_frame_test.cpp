// Composition of a frame: clear and copy of the dirty box, faces drawn in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/tables.h"
#include "geometry/transform.h"
#include "raster/frame.h"
#include "raster/visibility.h"
#include "scene/scene.h"
#include "vga/display.h"

namespace {

// The guards differ from each other, from 0 and from face_shade, so a wrong pixel tells its own
// story: 7 on the screen was copied without being cleared first, and 9 was never reached by the
// copy.
constexpr uint8_t back_guard = 7;
constexpr uint8_t screen_guard = 9;
constexpr uint8_t face_shade = 80;

using Image = std::vector<uint8_t>;

struct Rectangle {
  int32_t top, bottom, left, right;  // rows top..bottom - 1, columns left..right - 1
};

// Fields are compared one by one, so two empty boxes such as {200, 0, 320, 0} and {50, 49, 0, 319}
// count as different.
bool operator==(const ScreenBox& a, const ScreenBox& b) {
  return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_scene();
    for (int32_t y = 0; y < 200; ++y) row_offset[y] = 320 * y;
    std::memset(back_buffer, 0, sizeof back_buffer);
    std::memset(screen, 0, 64000);
    // Both ends of a ScreenBox are inclusive. frame_box starts inverted, hence empty, while the
    // four zeros of dirty_box still cover one pixel, (0, 0).
    frame_box = {200, 0, 320, 0};
    dirty_box = {0, 0, 0, 0};
  }

  // Rectangle faces, counter-clockwise on the screen unless turned away. Their
  // shade stays face_shade whether or not shading has anything to work with:
  // a zero normal gets that index, and so does a skipped shading stage.
  static void set_faces(const std::vector<Rectangle>& rectangles, bool turned_away = false) {
    vertex_count = 0;
    face_count = 0;
    for (const Rectangle& r : rectangles) {
      // Going down the left side first is counter-clockwise because y grows downwards; reading the
      // table from index 3 back reverses it. Corners sit on the exclusive right and bottom sides,
      // which the filler leaves out.
      const int32_t at[4][2] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
      Face& face = faces[face_count++];
      face.count = 4;
      for (int32_t j = 0; j < 4; ++j) {
        Vertex& v = vertices[vertex_count];
        v = Vertex{};
        v.sx = at[turned_away ? 3 - j : j][0];
        v.sy = at[turned_away ? 3 - j : j][1];
        v.depth = -1024;
        v.shade = face_shade;
        // Faces share no vertices, so moving or reversing one rectangle cannot disturb another.
        face.index[j] = vertex_count++;
      }
    }
  }

  // The screen boxes as the transform leaves them: this frame's corners limited
  // to the screen, and the dirty box widened by them.
  static void place_boxes() {
    // Without vertices this inverted box passes through the limits below unchanged and stays
    // empty.
    ScreenBox box = {200, 0, 320, 0};
    for (int32_t v = 0; v < vertex_count; ++v) {
      box.left = std::min(box.left, vertices[v].sx);
      box.right = std::max(box.right, vertices[v].sx);
      box.top = std::min(box.top, vertices[v].sy);
      box.bottom = std::max(box.bottom, vertices[v].sy);
    }
    // Rectangle {150, 260, -40, 60} ends as rows 150 to 199 and columns 0 to 60. Column 60 is one
    // past the last filled one, since corners lie on the exclusive sides.
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, 319);
    box.bottom = std::min(box.bottom, 199);
    frame_box = box;
    // dirty_box still holds the previous frame's box, handed over by render_frame, so the union
    // covers both the old image to erase and the new one to copy.
    dirty_box.top = std::min(dirty_box.top, box.top);
    dirty_box.bottom = std::max(dirty_box.bottom, box.bottom);
    dirty_box.left = std::min(dirty_box.left, box.left);
    dirty_box.right = std::max(dirty_box.right, box.right);
  }

  // The order is fixed: place_boxes reads the vertices that set_faces stores, and render_frame
  // needs both boxes ready.
  static void frame(const std::vector<Rectangle>& rectangles, bool turned_away = false) {
    set_faces(rectangles, turned_away);
    place_boxes();
    render_frame();
  }

  static Image back() { return Image(back_buffer, back_buffer + 64000); }
  static Image shown() { return Image(screen, screen + 64000); }

  // All rectangles get one shade, so overlaps look the same in any drawing order. Facing is not
  // considered here.
  static Image image_of(const std::vector<Rectangle>& rectangles, uint8_t background = 0) {
    Image image(64000, background);
    for (const Rectangle& r : rectangles)
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, 200); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, 320); ++x)
          image[320 * y + x] = face_shade;
    return image;
  }

  static void expect_zero_outside_frame_box() {
    // An empty frame_box has no inside, so then the whole buffer must be zero. A failed ASSERT_EQ
    // leaves this helper but not the calling test.
    for (int32_t i = 0; i < 64000; ++i) {
      const int32_t x = i % 320, y = i / 320;
      const bool inside = y >= frame_box.top && y <= frame_box.bottom && x >= frame_box.left &&
                          x <= frame_box.right;
      if (!inside) {
        ASSERT_EQ(back_buffer[i], 0) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
};

TEST_F(Frame, EmptySceneTouchesOnlyTheStartingPixelThenNothing) {
  std::memset(back_buffer, back_guard, sizeof back_buffer);
  std::memset(screen, screen_guard, 64000);
  frame({});
  Image want_back(64000, back_guard), want_shown(64000, screen_guard);
  want_back[0] = 0;
  want_shown[0] = 0;
  EXPECT_EQ(back(), want_back);
  EXPECT_EQ(shown(), want_shown);
  EXPECT_TRUE(dirty_box == (ScreenBox{200, 0, 320, 0}));

  // Putting the guard back makes a second clear or copy of pixel (0, 0) visible: the buffer would
  // lose its 7, or the screen would lose its 0.
  back_buffer[0] = back_guard;
  want_back[0] = back_guard;
  frame({});
  EXPECT_EQ(back(), want_back) << "an empty dirty box clears nothing";
  EXPECT_EQ(shown(), want_shown) << "an empty dirty box copies nothing";
}

TEST_F(Frame, ClearsAndCopiesExactlyTheDirtyBox) {
  const ScreenBox boxes[] = {
      {10, 10, 5, 7},     // three pixels
      {0, 0, 0, 0},       // the starting pixel
      {0, 199, 0, 319},   // the whole screen
      {199, 199, 319, 319},
      {0, 199, 160, 160}, // one column
      {3, 40, 7, 37},     // 31, 32, 33 and 63, 64, 65 wide: the 32-byte copy and its last step
      {3, 40, 7, 38},
      {3, 40, 7, 39},
      {100, 101, 1, 63},
      {199, 199, 256, 319},
      {198, 199, 254, 319},
      {200, 0, 320, 0},   // empty both ways
      {50, 49, 0, 319},   // top past bottom
      {0, 199, 20, 19},   // left past right
  };
  for (const ScreenBox& box : boxes) {
    // The fixture is set up once per test, so each box needs its own reset, and the boxes must be
    // assigned after it.
    SetUp();
    std::memset(back_buffer, back_guard, sizeof back_buffer);
    std::memset(screen, screen_guard, 64000);
    dirty_box = box;
    // This box equals none of those in the table, so finding it in dirty_box afterwards proves the
    // handover.
    frame_box = {3, 4, 5, 6};
    render_frame();
    Image want_back(64000, back_guard), want_shown(64000, screen_guard);
    // The loops include both ends, and an inverted box runs them zero times, leaving only guards
    // expected.
    for (int32_t y = box.top; y <= box.bottom; ++y)
      for (int32_t x = box.left; x <= box.right; ++x) want_back[320 * y + x] = want_shown[320 * y + x] = 0;
    SCOPED_TRACE(::testing::Message() << "box top " << box.top << " bottom " << box.bottom
                                      << " left " << box.left << " right " << box.right);
    EXPECT_EQ(back(), want_back);
    EXPECT_EQ(shown(), want_shown);
    EXPECT_TRUE(dirty_box == (ScreenBox{3, 4, 5, 6})) << "dirty box becomes the frame box";
  }
}

TEST_F(Frame, FirstFrameClearsFromTheCornerToTheObject) {
  std::memset(back_buffer, back_guard, sizeof back_buffer);
  frame({{50, 150, 100, 220}});
  EXPECT_TRUE(frame_box == (ScreenBox{50, 150, 100, 220}));
  Image want = image_of({{50, 150, 100, 220}}, back_guard);
  // The dirty box is {0, 0, 0, 0} widened by {50, 150, 100, 220}, that is rows 0 to 150 and
  // columns 0 to 220. Row 150 and column 220 are cleared but not filled.
  for (int32_t y = 0; y <= 150; ++y)
    for (int32_t x = 0; x <= 220; ++x)
      if (want[320 * y + x] == back_guard) want[320 * y + x] = 0;
  EXPECT_EQ(back(), want);
  EXPECT_TRUE(dirty_box == (ScreenBox{50, 150, 100, 220}));
}

TEST_F(Frame, ScreenMatchesBackBufferAfterEveryFrame) {
  const struct {
    const char* name;
    std::vector<Rectangle> rectangles;
    bool turned_away;
  } frames[] = {
      {"one face", {{50, 90, 100, 200}}, false},
      {"moved down and right", {{70, 110, 140, 240}}, false},
      {"two faces, one partly off the screen", {{10, 30, 10, 30}, {150, 260, -40, 60}}, false},
      {"every face turned away", {{20, 120, 20, 300}, {60, 80, 150, 170}}, true},
      {"back again", {{0, 200, 0, 320}}, false},
      {"nothing left", {}, false},
  };
  // State carries over from frame to frame on purpose. For the second one the dirty box is {50,
  // 110, 100, 240}, which must erase what the first drew outside the new face.
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    frame(f.rectangles, f.turned_away);
    // Turned-away faces still widen frame_box through their vertices, yet nothing is drawn, so
    // image_of cannot supply the expected picture.
    if (f.turned_away) {
      EXPECT_EQ(visible_count, 0);
      EXPECT_EQ(back(), Image(64000, 0)) << "the previous image is erased";
    } else {
      EXPECT_EQ(back(), image_of(f.rectangles));
    }
    // Only the dirty box is copied, but whole images can be compared because both start at zero
    // and change in the same places.
    EXPECT_EQ(shown(), back());
    expect_zero_outside_frame_box();
  }
}

}  // namespace
