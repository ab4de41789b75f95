// Generated scenes no well-made file holds: corners at the 16-bit extremes and on
// or behind the centre of projection, faces of every corner count over any live
// vertices, degenerate and self-overlapping faces, over many frames and angles.
// Every frame must write only back_buffer and the display, keep the display equal
// to back_buffer, draw only within its frame_box and only shades of the ramp.
//
// The display is a pointer, so here it points into an array of our own with
// guard bytes on both sides, checked after every frame. back_buffer and the
// edge tables are fixed arrays whose neighbours the linker chooses: reading past
// them is itself out of bounds, so there the check is AddressSanitizer's redzones
// around globals (the sanitizer build runs this suite), together with the checks
// below that nothing inside back_buffer is written outside the frame_box.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "app/run_demo.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "raster/frame.h"
#include "raster/visibility.h"
#include "scene/scene.h"
#include "support/processor_forms.h"
#include "vga/display.h"

namespace {

constexpr int32_t guard_bytes = 4096;
constexpr uint8_t guard_value = 0xA5;
uint8_t guarded_display[guard_bytes + 64000 + guard_bytes];

enum class Corners { extremes, anywhere, around_centre_of_projection, collinear_and_repeated, ring };
enum class Polygons { every_count_any_vertex, repeated_vertices, stars_and_bow_ties };

struct SceneCase {
  const char* name;
  Corners corners;
  Polygons polygons;
  int32_t vertex_count;
  int32_t face_count;
  int32_t frames;
  uint32_t seed;
};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.name; }

// Whole units: the values where the arithmetic turns over, and their neighbours.
const int32_t extreme_units[] = {-32768, -32767, -16384, -1025, -1024, -1023, -1, 0,
                                 1,      1023,   1024,   1025,  16384, 32766, 32767};

int32_t units(int32_t whole) { return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16); }

void place_corners(Corners kind, int32_t count, std::mt19937& random) {
  std::uniform_int_distribution<int32_t> any16(-32768, 32767);
  std::uniform_int_distribution<size_t> pick(0, std::size(extreme_units) - 1);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int32_t i = 0; i < count; ++i) {
    int32_t p[3] = {0, 0, 0};
    switch (kind) {
      case Corners::extremes:
        for (int32_t& c : p) c = extreme_units[pick(random)];
        break;
      case Corners::anywhere:
        for (int32_t& c : p) c = any16(random);
        break;
      case Corners::around_centre_of_projection: {
        // At angles 0, 0, 0 rz is the model y: (0, 1024, 0) lies on the centre
        // itself, and the other turns carry corners of about that length across it.
        const int32_t on_centre[][3] = {{0, 1024, 0}, {0, 0, 1024}, {1024, 0, 0}, {100, 1024, 0}, {0, 1024, 100},
                                        {0, 1025, 0}, {0, 1100, 0}, {0, 2048, 0}, {0, -1024, 0}, {0, 32767, 0}};
        if (i < static_cast<int32_t>(std::size(on_centre))) {
          for (int k = 0; k < 3; ++k) p[k] = on_centre[i][k];
        } else {
          double d[3] = {unit(random), unit(random), unit(random)};
          const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
          const double radius = 1000 + 40 * (unit(random) + 1);  // 1000..1080
          for (int k = 0; k < 3; ++k) p[k] = static_cast<int32_t>(d[k] / length * radius);
        }
        break;
      }
      case Corners::collinear_and_repeated: {
        // Every corner on one of two lines, and many on the same spot.
        const int32_t t = static_cast<int32_t>(i % 7) - 3;
        if (i % 2 == 0) {
          p[0] = 50 * t, p[1] = 30 * t, p[2] = -20 * t;
        } else {
          p[0] = 7, p[1] = -9000 * t, p[2] = 11;
        }
        break;
      }
      case Corners::ring: {
        // Within the safe radius: on the screen in every orientation.
        const double angle = 6.283185307179586 * i / count;
        p[0] = static_cast<int32_t>(300 * std::cos(angle));
        p[1] = static_cast<int32_t>(300 * std::sin(angle));
        p[2] = (i % 3) * 40 - 40;
        break;
      }
    }
    vertices[i].x = units(p[0]);
    vertices[i].y = units(p[1]);
    vertices[i].z = units(p[2]);
  }
}

void make_faces(Polygons kind, int32_t count, std::mt19937& random) {
  std::uniform_int_distribution<int32_t> live(0, vertex_count - 1);
  for (int32_t f = 0; f < count; ++f) {
    Face& face = faces[f];
    switch (kind) {
      case Polygons::every_count_any_vertex:
        // Every count 0..20 in turn, and now and then one that reads as negative;
        // all twenty slots hold live vertices, since three are read whatever the count.
        face.count = f % 23 == 21 ? -1 : f % 23 == 22 ? -32768 : f % 23;
        for (int32_t& slot : face.index) slot = live(random);
        break;
      case Polygons::repeated_vertices: {
        // One spot, or two spots in turn: no area, however many corners.
        const int32_t a = live(random), b = live(random);
        face.count = 1 + f % max_corners;
        for (int32_t j = 0; j < max_corners; ++j) face.index[j] = (f % 2 == 0 || j % 2 == 0) ? a : b;
        break;
      }
      case Polygons::stars_and_bow_ties: {
        // Polygons that cross themselves: {n/m} stars around the ring, and bow ties.
        const int32_t n = vertex_count;
        const int32_t corners = 4 + f % (max_corners - 3);
        const int32_t stride = 2 + f % 5;
        const int32_t start = live(random);
        face.count = corners;
        for (int32_t j = 0; j < max_corners; ++j) face.index[j] = (start + j * stride) % n;
        if (f % 4 == 0) {
          face.count = 4;
          face.index[0] = start, face.index[1] = (start + n / 2) % n;
          face.index[2] = (start + 1) % n, face.index[3] = (start + n / 2 + 1) % n;
        }
        break;
      }
    }
  }
}

struct Snapshot {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::vector<int32_t> row_offset, cos_table, sin_table;
  Fixed light[3];
  int32_t counts[2];
  int32_t view[3];
};

// What no frame may change: the model part of every record, every record beyond
// the counts, the tables, the light, the counts and the view.
Snapshot take_snapshot() {
  Snapshot s;
  for (int32_t i = 0; i < max_vertices; ++i) {
    Vertex v = vertices[i];
    if (i < vertex_count) v.rx = v.ry = v.rz = v.rnx = v.rny = v.rnz = v.sx = v.sy = v.depth = v.shade = 0;
    s.vertices.push_back(v);
  }
  for (int32_t f = 0; f < max_faces; ++f) {
    Face face = faces[f];
    if (f < face_count) face.sort_key = 0;
    s.faces.push_back(face);
  }
  s.row_offset.assign(row_offset, row_offset + 200);
  s.cos_table.assign(cos_table, cos_table + 1024);
  s.sin_table.assign(sin_table, sin_table + 1024);
  s.light[0] = light_x, s.light[1] = light_y, s.light[2] = light_z;
  s.counts[0] = vertex_count, s.counts[1] = face_count;
  s.view[0] = view_x, s.view[1] = view_y, s.view[2] = view_z;
  return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
  return std::memcmp(a.vertices.data(), b.vertices.data(), sizeof(Vertex) * max_vertices) == 0 &&
         std::memcmp(a.faces.data(), b.faces.data(), sizeof(Face) * max_faces) == 0 && a.row_offset == b.row_offset &&
         a.cos_table == b.cos_table && a.sin_table == b.sin_table && std::memcmp(a.light, b.light, sizeof a.light) == 0 &&
         std::memcmp(a.counts, b.counts, sizeof a.counts) == 0 && std::memcmp(a.view, b.view, sizeof a.view) == 0;
}

bool box_on_screen_or_empty(const ScreenBox& box) {
  if (box.top > box.bottom || box.left > box.right) return true;
  return box.top >= 0 && box.bottom <= 199 && box.left >= 0 && box.right <= 319;
}

class HostileScene : public ::testing::TestWithParam<SceneCase> {
 protected:
  void SetUp() override {
    saved_screen = screen;
    std::memset(guarded_display, guard_value, sizeof guarded_display);
    screen = guarded_display + guard_bytes;
    clear_pictures();
    clear_scene();
    init_row_offsets();
    init_trig_tables();
    init_light();
  }
  void TearDown() override {
    screen = saved_screen;
    clear_scene();
  }

  static void clear_pictures() {
    std::memset(screen, 0, 64000);
    std::memset(back_buffer, 0, sizeof back_buffer);
    frame_box = {0, 0, 0, 0};
    dirty_box = {0, 0, 0, 0};
  }

  // The frame as the run draws it, then every check; false stops the scene.
  bool frame_is_sound(int32_t frame) {
    draw_frame();
    SCOPED_TRACE(::testing::Message() << "frame " << frame << " at angles " << angle_x << ", " << angle_y << ", "
                                      << angle_z);
    bool sound = true;
    auto expect = [&](bool condition, const char* what) {
      if (!condition) ADD_FAILURE() << what;
      sound = sound && condition;
    };
    for (int32_t i = 0; i < guard_bytes && sound; ++i) {
      expect(guarded_display[i] == guard_value && guarded_display[guard_bytes + 64000 + i] == guard_value,
             "a guard byte around the display changed");
    }
    expect(box_on_screen_or_empty(frame_box) && box_on_screen_or_empty(dirty_box), "a box reaches off the screen");
    expect(std::memcmp(screen, back_buffer, 64000) == 0, "the display differs from back_buffer");
    const ScreenBox box = frame_box;
    bool inside_only = true, ramp_only = true;
    for (int32_t r = 0; r < 200; ++r) {
      for (int32_t x = 0; x < 320; ++x) {
        const uint8_t pixel = back_buffer[320 * r + x];
        if (pixel == 0) continue;
        if (r < box.top || r > box.bottom || x < box.left || x > box.right) inside_only = false;
        if (pixel < 15 || pixel > 144) ramp_only = false;
      }
    }
    expect(inside_only, "a pixel was drawn outside the frame_box");
    expect(ramp_only, "a pixel holds a shade outside 15..144");
    expect(visible_count >= 0 && visible_count <= (face_count > 0 ? face_count : 0), "visible_count out of range");
    return sound;
  }

  uint8_t* saved_screen = nullptr;
};

// In every processor form this machine runs, each from clear pictures.
TEST_P(HostileScene, EveryFrameWritesOnlyItsBuffersWithinItsBox) {
  const SceneCase& c = GetParam();
  in_every_form([&] {
    clear_pictures();
    std::mt19937 random(c.seed);
    vertex_count = c.vertex_count;
    face_count = c.face_count;
    place_corners(c.corners, c.vertex_count, random);
    make_faces(c.polygons, c.face_count, random);
    compute_normals();
    view_x = 0, view_y = 0, view_z = -1024;
    const Snapshot before = take_snapshot();

    // Every angle of every axis comes round, in changing combinations, and the
    // run's own steps from 0 start the sequence.
    std::uniform_int_distribution<int32_t> any_angle(0, 1023);
    for (int32_t frame = 0; frame < c.frames; ++frame) {
      if (frame < 8) {
        angle_x = 4 * frame, angle_y = 6 * frame, angle_z = 8 * frame;
      } else if (frame % 2 == 0) {
        angle_x = (frame * 1) % 1024, angle_y = (frame * 7) % 1024, angle_z = (frame * 13) % 1024;
      } else {
        angle_x = any_angle(random), angle_y = any_angle(random), angle_z = any_angle(random);
      }
      if (!frame_is_sound(frame)) break;
      const Snapshot after = take_snapshot();
      if (!same(before, after)) {
        ADD_FAILURE() << "frame " << frame << " changed the model, the tables or a record beyond the counts";
        break;
      }
    }
  });
}

// The capacity scenes fill up to the whole screen 300 times a frame, so they get
// fewer frames; the small scenes sweep every angle of every axis.
const SceneCase scene_cases[] = {
    {"extremes_at_capacity", Corners::extremes, Polygons::every_count_any_vertex, 600, 300, 12, 1},
    {"anywhere_at_capacity", Corners::anywhere, Polygons::every_count_any_vertex, 600, 300, 12, 2},
    {"extremes_few_faces", Corners::extremes, Polygons::every_count_any_vertex, 40, 46, 1024, 3},
    {"anywhere_few_faces", Corners::anywhere, Polygons::every_count_any_vertex, 64, 46, 1024, 4},
    {"around_centre_of_projection", Corners::around_centre_of_projection, Polygons::every_count_any_vertex, 60, 69,
     1024, 5},
    {"centre_of_projection_at_capacity", Corners::around_centre_of_projection, Polygons::every_count_any_vertex, 600,
     300, 24, 6},
    {"collinear_and_repeated", Corners::collinear_and_repeated, Polygons::every_count_any_vertex, 30, 46, 1024, 7},
    {"repeated_vertices_anywhere", Corners::anywhere, Polygons::repeated_vertices, 50, 40, 512, 8},
    {"repeated_vertices_on_lines", Corners::collinear_and_repeated, Polygons::repeated_vertices, 21, 40, 512, 9},
    {"stars_and_bow_ties_on_screen", Corners::ring, Polygons::stars_and_bow_ties, 37, 60, 1024, 10},
    {"stars_and_bow_ties_at_extremes", Corners::extremes, Polygons::stars_and_bow_ties, 37, 60, 512, 11},
    {"one_vertex", Corners::extremes, Polygons::every_count_any_vertex, 1, 23, 256, 12},
};

INSTANTIATE_TEST_SUITE_P(Scenes, HostileScene, ::testing::ValuesIn(scene_cases),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// Counts that read as negative mean no records: nothing is drawn, nothing moves.
TEST_F(HostileScene, NegativeCountsDrawNothing) {
  const int32_t negative[] = {-1, -600, -32768, INT32_MIN};
  for (int32_t count : negative) {
    SCOPED_TRACE(count);
    vertex_count = count;
    face_count = count;
    compute_normals();
    view_z = -1024;
    for (int32_t frame = 0; frame < 4; ++frame) {
      angle_x = 100 * frame, angle_y = 200 * frame, angle_z = 300 * frame;
      ASSERT_TRUE(frame_is_sound(frame));
      EXPECT_EQ(visible_count, 0);
    }
    for (int32_t i = 0; i < 64000; ++i) ASSERT_EQ(back_buffer[i], 0) << "pixel " << i;
  }
}

}  // namespace
