// The frame's quick paths against the plain code they stand in for: every frame
// of the whole angle cycle of every sample, then random and hostile inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/run_demo.h"
#include "geometry/corners_avx2.h"
#include "geometry/corners_avx512.h"
#include "geometry/corners_sse2.h"
#include "geometry/normals.h"
#include "geometry/processor_form.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "pc/start_run.h"
#include "geometry/transform.h"
#include "raster/frame.h"
#include "raster/polygon.h"
#include "raster/quick_polygon.h"
#include "raster/visibility.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "support/processor_forms.h"
#include "support/test_support.h"
#include "vga/display.h"

namespace {

// Runs the quick stages of a frame and their plain counterparts on the same global scene and
// demands identical results, down to the byte in the vertex records and the pixel in back_buffer.
// The helpers share one pattern: run one version, copy its results aside, restore what the other
// version needs, run that and compare. Stages follow the frame's order, because culling reads
// projected corners and the fillers read the shades and the face list. Inputs come from the sample
// objects over their whole angle cycle and from generators with fixed seeds.
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
// 43776 is 256 * 171, the least common multiple of 256, 171 and 128. 256 steps of 4 and 128 steps
// of 8 reach 1024 exactly, while 171 steps of 6 reach 1026, the first multiple past 1023. The
// count fits angles that start again at 0 there; if the 2 left over were kept, 512 frames would
// complete the cycle.
constexpr int32_t angle_cycle = 43776;  // the common period of the +4, +6 and +8 steps
constexpr uint8_t guard = 0xEE;

using Image = std::vector<uint8_t>;

Image drawn() { return Image(back_buffer, back_buffer + 64000); }

using Filler = void (*)(const Face&);

template <QuickForm form>
void draw_face_as(const Face& face) {
  // A false result means the form did not take the face, and the plain filler draws it, so each
  // form still yields a full picture.
  if (!draw_quick_face_as(form, face)) draw_polygon(face);
}

// The quick filler as the frame uses it (in the form chosen), and each of its
// forms this processor runs.
struct NamedFiller {
  const char* name;
  QuickForm form;
  Filler filler;
};

const NamedFiller quick_fillers[] = {
    {"", QuickForm::portable, draw_face},
    {", portable form", QuickForm::portable, draw_face_as<QuickForm::portable>},
    {", scalar form", QuickForm::scalar, draw_face_as<QuickForm::scalar>},
    {", SSE2 form", QuickForm::sse2, draw_face_as<QuickForm::sse2>},
    {", AVX2 form", QuickForm::avx2, draw_face_as<QuickForm::avx2>},
    {", AVX-512 form", QuickForm::avx512, draw_face_as<QuickForm::avx512>},
};

// The visible faces drawn one after another from a guarded buffer.
Image draw_visible_faces(Filler filler) {
  // A nonzero background makes a stray write of 0 show up as well.
  std::memset(back_buffer, guard, sizeof back_buffer);
  for (int32_t n = 0; n < visible_count; ++n) filler(faces[visible_faces[n]]);
  return drawn();
}

void expect_quick_fillers_draw_as_plain(const std::string& where) {
  const Image want = draw_visible_faces(draw_polygon);
  for (const NamedFiller& quick : quick_fillers) {
    if (!quick_form_available(quick.form)) continue;
    ASSERT_TRUE(draw_visible_faces(quick.filler) == want) << where << quick.name;
  }
}

std::vector<int32_t> listed() { return std::vector<int32_t>(visible_faces, visible_faces + visible_count); }

// Indexed by face number and covering culled faces too, so a key that only one version writes is
// noticed.
std::vector<int32_t> sort_keys() {
  std::vector<int32_t> keys;
  for (int32_t f = 0; f < face_count; ++f) keys.push_back(faces[f].sort_key);
  return keys;
}

// Sorts the current list both ways; the list ends as the quick sort left it.
void expect_same_order(const std::string& where) {
  const std::vector<int32_t> culled = listed();
  sort_faces_reference();
  const std::vector<int32_t> want = listed();
  const std::vector<int32_t> want_keys = sort_keys();
  // The reference sorted the list in place. Without this the second sort would receive a list
  // already in order and could pass without doing anything.
  std::copy(culled.begin(), culled.end(), visible_faces);
  sort_faces();
  ASSERT_EQ(listed(), want) << where;
  ASSERT_EQ(sort_keys(), want_keys) << where;
}

// Culls and sorts both ways, each from keys and a list spoilt beforehand: the
// same list, order and keys of every face.
void expect_same_cull_and_order(const std::string& where) {
  auto spoil = [] {
    // Results of the run before would otherwise still be in place and hide an entry or key that
    // was not written.
    for (int32_t f = 0; f < max_faces; ++f) faces[f].sort_key = 0x5A5A5A5A, visible_faces[f] = -1;
    visible_count = -1;
  };
  spoil();
  cull_faces();
  sort_faces();
  const std::vector<int32_t> want = listed();
  const std::vector<int32_t> want_keys = sort_keys();
  spoil();
  cull_and_sort_faces();
  ASSERT_EQ(listed(), want) << where;
  ASSERT_EQ(sort_keys(), want_keys) << where;
}

struct BoxPair {
  ScreenBox frame, dirty;
};

bool operator==(const ScreenBox& a, const ScreenBox& b) {
  return a.top == b.top && a.bottom == b.bottom && a.left == b.left && a.right == b.right;
}

// Covers all max_vertices records, not just the live ones, so a group of corners that writes past
// vertex_count is caught.
bool same_vertices(const Vertex* a, const Vertex* b) { return std::memcmp(a, b, sizeof(Vertex) * max_vertices) == 0; }

// Turns and projects the corners both ways from the same boxes; the store ends
// as the quick code left it.
void expect_same_transform(const std::string& where) {
  static Vertex want[max_vertices];
  // The transform widens dirty_box, so it is input and result at once, and the second run must
  // start from the same value. frame_box is built afresh and needs no restoring.
  const ScreenBox dirty_before = dirty_box;
  transform_vertices_reference();
  std::memcpy(want, vertices, sizeof want);
  const BoxPair want_boxes = {frame_box, dirty_box};
  dirty_box = dirty_before;
  transform_vertices();
  ASSERT_TRUE(same_vertices(vertices, want)) << where;
  ASSERT_TRUE(frame_box == want_boxes.frame && dirty_box == want_boxes.dirty) << where;
}

// A per-corner stage both ways from the same store; it ends as the quick one left it.
void expect_same_corners(void (*plain)(), void (*quick)(), const std::string& where) {
  static Vertex want[max_vertices];
  plain();
  std::memcpy(want, vertices, sizeof want);
  // Runs on the store the plain stage left, with no restore between them. That is fair only for
  // stages that do not read the fields they write: rotation goes from nx, ny, nz to rnx, rny, rnz,
  // and shading from those to shade.
  quick();
  ASSERT_TRUE(same_vertices(vertices, want)) << where;
}

void expect_same_normals(const std::string& where) {
  expect_same_corners(rotate_normals_reference, rotate_normals, where);
}

void expect_same_shades(const std::string& where) {
  expect_same_corners(shade_vertices_reference, shade_vertices, where);
}

// Gives the two plain stages the single signature expect_same_corners takes; rotation goes first
// because shading reads its results.
void turn_normals_then_shade() {
  rotate_normals_reference();
  shade_vertices_reference();
}

void expect_same_normals_and_shades(const std::string& where) {
  expect_same_corners(turn_normals_then_shade, rotate_normals_and_shade, where);
}

// The 128-bit normals and shades called directly: the page's SSE2 form runs
// them, the native one (where they would not pay) the plain code. Checked in
// the SSE2 form's round of the tests that run in every form.
void expect_128_bit_corners_as_plain(const std::string& where) {
#if defined(LORQUITH_SSE2_FORM)
  if (processor_form() != QuickForm::sse2) return;
  const std::string in_form = where + ", 128-bit corners";
  ASSERT_NO_FATAL_FAILURE(
      expect_same_corners(rotate_normals_reference, [] { rotate_normals_sse2(current_rotation()); }, in_form));
  ASSERT_NO_FATAL_FAILURE(expect_same_corners(shade_vertices_reference, shade_vertices_sse2, in_form));
  ASSERT_NO_FATAL_FAILURE(
      expect_same_corners(turn_normals_then_shade, [] { rotate_normals_and_shade_sse2(current_rotation()); }, in_form));
#else
  (void)where;
#endif
}

void load_sample(const std::string& sample) {
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + sample);
  start_run(nullptr, -1);
  start_frames_without_display(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// A sample, and the processor form the quick paths run in.
class WholeCycle : public ::testing::TestWithParam<std::tuple<const char*, QuickForm>> {
 protected:
  void SetUp() override {
    if (!quick_form_available(form())) GTEST_SKIP() << form_name(form()) << " does not run here";
    choose_processor_form(form());
  }
  void TearDown() override { choose_processor_form(QuickForm::avx512); }
  static const char* sample() { return std::get<0>(GetParam()); }
  static QuickForm form() { return std::get<1>(GetParam()); }
};

TEST_P(WholeCycle, QuickPathsMatchThePlainOnesInEveryFrame) {
  load_sample(sample());
  for (int32_t frame = 0; frame < angle_cycle; ++frame) {
    step_to_next_frame();
    const std::string where = std::string(sample()) + ", frame " + std::to_string(frame);
    ASSERT_NO_FATAL_FAILURE(expect_same_transform(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_normals(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_normals_and_shades(where));
    ASSERT_NO_FATAL_FAILURE(expect_128_bit_corners_as_plain(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_cull_and_order(where));
    cull_faces();
    ASSERT_NO_FATAL_FAILURE(expect_same_order(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_shades(where));
    ASSERT_NO_FATAL_FAILURE(expect_quick_fillers_draw_as_plain(where));
  }
}

uint64_t checksum(const uint8_t* bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  // The xor and the multiplication by an odd number can both be undone, so two screens that differ
  // in a single byte never share a sum. Keeping 8 bytes a frame instead of 64000 makes 2048 frames
  // cost 16 KB, not 131 MB.
  for (int32_t i = 0; i < 64000; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// Whole runs from the start, the frame loop's way, through the public stages
// and through their references: the same screen after every frame.
std::vector<uint64_t> run_screens(const char* sample, bool reference, int32_t frames) {
  load_sample(sample);
  std::vector<uint64_t> screens;
  for (int32_t frame = 0; frame < frames; ++frame) {
    step_to_next_frame();
    reference ? draw_frame_reference() : draw_frame();
    screens.push_back(checksum(screen));
  }
  return screens;
}

TEST_P(WholeCycle, FramesOfTheQuickPipelineMatchTheReferenceFrames) {
  constexpr int32_t frames = 2048;
  const std::vector<uint64_t> want = run_screens(sample(), true, frames);
  const std::vector<uint64_t> got = run_screens(sample(), false, frames);
  for (int32_t frame = 0; frame < frames; ++frame) ASSERT_EQ(got[frame], want[frame]) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(Samples, WholeCycle,
                         ::testing::Combine(::testing::Values("tetra.v10", "cube.v10", "octa.v10", "ico.v10",
                                                              "sphere.v10", "torus.v10", "prism.v10"),
                                            ::testing::ValuesIn(every_form)),
                         [](const ::testing::TestParamInfo<WholeCycle::ParamType>& info) {
                           const std::string name = std::get<0>(info.param);
                           return name.substr(0, name.find('.')) + "_" + form_name(std::get<1>(info.param));
                         });

void expect_any_corners_turn_and_shade_as_the_plain_code() {
  const int32_t special[] = {int_min, int_min + 1, -65536, -32768, -1, 0, 1, 32767, 65536, int_max};
  std::mt19937 random(53);
  auto value = [&]() -> int32_t {
    switch (random() % 4) {
      case 0: return special[random() % (sizeof special / sizeof special[0])];
      case 1: return static_cast<int32_t>(random());
      default: return static_cast<int32_t>(random() % 400000) - 200000;
    }
  };
  // The last 200 cases hold positions in whole units, as object files give
  // them (the turn's exact 32-bit products), extremes and wrapping included.
  // The first cases' counts lie at the edges of the blocks of 8 and 16 (the
  // AVX-512 passes take a last block that overlaps the one before it).
  const int32_t edge_counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 40, 47, 49, 592, 599};
  constexpr int32_t edge_cases = sizeof edge_counts / sizeof edge_counts[0];
  for (int32_t n = 0; n < 600; ++n) {
    clear_scene();
    vertex_count = n < edge_cases ? edge_counts[n] : static_cast<int32_t>(random() % (max_vertices + 1));
    const uint32_t kept_bits = n < 400 ? 0xFFFFFFFFu : 0xFFFF0000u;
    auto position = [&] { return static_cast<int32_t>(static_cast<uint32_t>(value()) & kept_bits); };
    for (int32_t v = 0; v < vertex_count; ++v) {
      Vertex& vertex = vertices[v];
      vertex.x = position(), vertex.y = position(), vertex.z = position();
      vertex.nx = value(), vertex.ny = value(), vertex.nz = value();
    }
    angle_x = static_cast<int32_t>(random() % 1024);
    angle_y = static_cast<int32_t>(random() % 1024);
    angle_z = static_cast<int32_t>(random() % 1024);
    view_x = n % 3 == 0 ? value() : 0;
    view_y = n % 3 == 0 ? value() : 0;
    view_z = n % 5 == 0 ? value() : -1024;
    dirty_box = {static_cast<int32_t>(random() % 200), 0, static_cast<int32_t>(random() % 320), 0};
    init_light();
    if (n % 4 == 0) light_x = value(), light_y = value(), light_z = value();
    const std::string where = "case " + std::to_string(n) + ", " + std::to_string(vertex_count) + " corners";
    ASSERT_NO_FATAL_FAILURE(expect_same_transform(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_normals(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_shades(where));
    ASSERT_NO_FATAL_FAILURE(expect_same_normals_and_shades(where));
    ASSERT_NO_FATAL_FAILURE(expect_128_bit_corners_as_plain(where));
  }
}

TEST(QuickCorners, AnyCornersAnglesAndViewTurnAndShadeAsThePlainCode) {
  init_trig_tables();
  in_every_form(expect_any_corners_turn_and_shade_as_the_plain_code);
}

// The projection's reciprocal for a sample of every 65,521st magnitude and
// those next to the powers of two; LORQUITH_EVERY_DIVISOR=1 checks all 2^31.
TEST(QuickCorners, ProjectionReciprocalsLieWithinTheirBound) {
  if (!quick_form_available(QuickForm::avx2)) GTEST_SKIP() << "AVX2 does not run here";
  const bool avx512 = quick_form_available(QuickForm::avx512);
  auto expect_within_bound = [avx512](uint64_t m) {
    const uint32_t reciprocal = projection_reciprocal(static_cast<uint32_t>(m));
    // The AVX-512 passes' steps are the same: the same reciprocal, to the bit.
    if (avx512) {
      ASSERT_EQ(projection_reciprocal_avx512(static_cast<uint32_t>(m)), reciprocal) << "m = " << m;
    }
    const int64_t product = static_cast<int64_t>(reciprocal * m);
    const int64_t error = product - (int64_t{1} << 61);
    ASSERT_LT(error < 0 ? -error : error, int64_t{1} << 33) << "m = " << m;
  };
  const uint64_t stride = std::getenv("LORQUITH_EVERY_DIVISOR") != nullptr ? 1 : 65521;
  for (uint64_t m = uint64_t{1} << 31; m < (uint64_t{1} << 32); m += stride) {
    ASSERT_NO_FATAL_FAILURE(expect_within_bound(m));
  }
  for (int64_t b = 0; b < 31; ++b) {
    for (int64_t k = -1; k <= 1; ++k) {
      for (int64_t m : {(int64_t{1} << 31) + (int64_t{1} << b) + k, (int64_t{1} << 32) - (int64_t{1} << b) + k}) {
        if (m < (int64_t{1} << 31) || m >= (int64_t{1} << 32)) continue;
        ASSERT_NO_FATAL_FAILURE(expect_within_bound(static_cast<uint64_t>(m)));
      }
    }
  }
}

// Quotients at the edges of the vector projection's range: divisors of every
// bit length, numerators at the saturation limit and at exact multiples, both
// signs. At angle 0 the turn keeps x and hands y to rz, z to ry.
TEST(QuickCorners, ProjectionAtItsLimitsMatchesThePlainCode) {
  init_trig_tables();
  std::mt19937 random(59);
  std::vector<int64_t> divisors = {0};
  for (int32_t b = 0; b < 32; ++b) {
    for (int64_t k = -1; k <= 1; ++k) {
      const int64_t d = (int64_t{1} << b) + k;
      if (d <= 0 || d > (int64_t{1} << 31)) continue;
      divisors.push_back(d);
      if (d < (int64_t{1} << 31)) divisors.push_back(-d);
    }
    divisors.push_back(-static_cast<int64_t>(random() % (uint32_t{1} << b)) - 1);
  }
  divisors.push_back(int64_t{int_min});
  auto numerator = [&](int64_t d) -> int64_t {
    const int64_t size = d < 0 ? -d : d;
    const int64_t sign = random() % 2 ? 1 : -1;
    if (size == 0) return sign * static_cast<int64_t>(random() % 3);
    int64_t n = 0;
    switch (random() % 6) {
      case 0: n = 128 * size - 1 + static_cast<int64_t>(random() % 3); break;  // either side of saturation
      case 1: n = static_cast<int64_t>(random() % 128) * size; break;        // whole quotients over 65536
      case 2: {
        // n * 65536 just below, at or above a multiple of d
        const int64_t q = static_cast<int64_t>(random() % std::min<int64_t>(int64_t{1} << 23, (int64_t{1} << 47) / size));
        n = (q * size + static_cast<int64_t>(random() % 3) - 1) / 65536;
        break;
      }
      case 3: n = static_cast<int64_t>(random() % 3); break;
      default: n = static_cast<int64_t>(random() % (128 * static_cast<uint64_t>(size) + 1)); break;
    }
    n *= sign;
    return std::clamp<int64_t>(n, int_min, int_max);
  };
  // Odd divisors d whose reciprocal comes out a little too large, each with an
  // n for which n * 65536 = 256 k d - 256: a quotient a hair below a whole pixel,
  // k so large that the reciprocal's excess carries it over.
  struct Overshoot {
    int64_t d, n;
  };
  std::vector<Overshoot> overshooting;
  while (quick_form_available(QuickForm::avx2) && overshooting.size() < 64) {
    const uint64_t d = ((uint64_t{1} << 20) + random() % ((uint64_t{1} << 24) - (uint64_t{1} << 20))) | 1;
    const uint64_t m = d << __builtin_clzll(d << 32);
    const uint64_t excess = projection_reciprocal(static_cast<uint32_t>(m)) * m - (uint64_t{1} << 61);
    if (static_cast<int64_t>(excess) <= 0) continue;
    uint32_t inverse = static_cast<uint32_t>(d);  // of d, modulo 2^32 in the end
    for (int32_t step = 0; step < 5; ++step) inverse *= 2 - static_cast<uint32_t>(d) * inverse;
    const uint64_t k = (uint64_t{1} << 15) - 256 + (inverse & 0xFF);
    if (static_cast<unsigned __int128>(k * d) * excess <= (static_cast<unsigned __int128>(1) << 61)) continue;
    overshooting.push_back({static_cast<int64_t>(d), static_cast<int64_t>((k * d - 1) / 256)});
  }
  for (int32_t round = 0; round < 40; ++round) {
    clear_scene();
    vertex_count = max_vertices - round % 8;
    for (int32_t v = 0; v < vertex_count; ++v) {
      const int64_t d = divisors[random() % divisors.size()];
      vertices[v].y = static_cast<int32_t>(d);
      vertices[v].x = static_cast<int32_t>(numerator(d));
      vertices[v].z = static_cast<int32_t>(numerator(d));
      if (v % 4 == 0 && !overshooting.empty()) {
        const Overshoot& o = overshooting[random() % overshooting.size()];
        const int64_t sign = random() % 2 ? 1 : -1;
        vertices[v].y = static_cast<int32_t>(random() % 2 ? o.d : -o.d);
        vertices[v].x = static_cast<int32_t>(sign * o.n);
        vertices[v].z = static_cast<int32_t>(-sign * o.n);
      }
    }
    dirty_box = {200, 0, 320, 0};
    in_every_form([&] { expect_same_transform("round " + std::to_string(round)); });
    ASSERT_FALSE(HasFatalFailure());
  }
}

class QuickFiller : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_scene();
    for (int32_t y = 0; y < 200; ++y) row_offset[y] = 320 * y;
  }

  struct Corner {
    int32_t sx, sy, shade;
  };

  // One face of fresh vertices, drawn by both fillers from a guarded buffer.
  static void expect_same_pixels(const std::vector<Corner>& corners, const std::string& name) {
    clear_scene();
    face_count = 1;
    faces[0].count = static_cast<int32_t>(corners.size());
    for (size_t j = 0; j < corners.size(); ++j) {
      vertices[j] = Vertex{};
      vertices[j].sx = corners[j].sx;
      vertices[j].sy = corners[j].sy;
      vertices[j].shade = corners[j].shade;
      vertices[j].depth = j % 2 == 0 ? int_min : -1;  // the filler takes no notice of it
      faces[0].index[j] = static_cast<int32_t>(j);
    }
    vertex_count = faces[0].count;
    // The face is listed by hand, so no culling drops it and either winding reaches the fillers.
    visible_faces[0] = 0;
    visible_count = 1;
    ASSERT_NO_FATAL_FAILURE(expect_quick_fillers_draw_as_plain(name));
  }
};

TEST_F(QuickFiller, FacesAtTheEdgesOfTheQuickRangeDrawAsThePlainFiller) {
  // Coordinates name edges between pixels: sx = 320 and sy = 200 close the last column and row,
  // while 321 and 201 are the first values outside. Several cases form pairs on either side of a
  // limit, such as 16 rows (20 to 36) and 17 rows (20 to 37).
  const struct {
    const char* name;
    std::vector<Corner> corners;
  } cases[] = {
      {"the whole screen", {{0, 0, 16}, {0, 200, 143}, {320, 200, 16}, {320, 0, 143}}},
      {"the last pixel of the buffer", {{300, 190, 40}, {300, 200, 90}, {320, 200, 60}}},
      {"one column past the right edge", {{300, 10, 40}, {300, 30, 90}, {321, 20, 60}}},
      {"one row past the bottom", {{10, 190, 40}, {10, 201, 90}, {30, 195, 60}}},
      {"one column left of the screen", {{-1, 10, 40}, {5, 30, 90}, {30, 20, 60}}},
      {"the quick range of shades", {{0, 0, 255}, {0, 50, 0}, {90, 20, 255}}},
      {"a shade just above the quick range", {{0, 0, 256}, {0, 50, 0}, {90, 20, 100}}},
      {"every pixel just above the quick range", {{0, 0, 256}, {0, 50, 256}, {90, 20, 256}}},
      {"a shade just below the quick range", {{0, 0, 255}, {0, 50, -1}, {90, 20, 100}}},
      {"shades of up to 10 bits", {{0, 0, 511}, {0, 50, -512}, {90, 20, 511}}},
      {"a span reaching the end of the buffer", {{200, 198, 16}, {200, 200, 143}, {320, 200, 16}, {320, 198, 143}}},
      {"one pixel wide, at the end of the buffer", {{319, 199, 16}, {319, 200, 143}, {320, 200, 16}}},
      {"a shade step that carries into the next byte", {{0, 0, 0}, {0, 1, 0}, {320, 1, 255}, {320, 0, 255}}},
      {"steep edges, more than 8 rows each", {{100, 0, 20}, {90, 37, 140}, {101, 199, 30}, {120, 100, 60}}},
      {"shades of any size", {{0, 0, int_max}, {0, 50, int_min}, {90, 20, 0}}},
      {"clockwise", {{10, 10, 16}, {18, 10, 48}, {10, 14, 32}}},
      {"flat top and bottom", {{10, 10, 16}, {30, 10, 48}, {40, 20, 32}, {5, 20, 90}}},
      {"corners repeated", {{10, 10, 16}, {10, 10, 16}, {40, 20, 32}, {40, 20, 32}, {5, 30, 90}}},
      {"outline in one row", {{10, 60, 80}, {200, 60, 20}, {100, 60, 50}}},
      {"outline down, up, down and up", {{0, 0, 50}, {0, 2, 50}, {9, 2, 50}, {9, 0, 50}, {5, 1, 50}}},
      {"self-crossing", {{10, 10, 20}, {60, 60, 80}, {60, 10, 40}, {10, 60, 100}}},
      {"spans wider than 16 pixels", {{2, 3, 15}, {150, 100, 144}, {317, 4, 60}}},
      {"16 rows, the most a face held in registers has", {{40, 20, 0}, {30, 36, 255}, {60, 30, 90}}},
      {"17 rows, the fewest a face through the edge arrays has", {{40, 20, 0}, {30, 37, 255}, {60, 30, 90}}},
      {"spans 1 and 2 pixels wide with the steepest shades", {{50, 50, 0}, {50, 54, 255}, {52, 52, 0}}},
      {"rows of every width from 1 to 320, shades rising", {{0, 0, 0}, {0, 200, 0}, {320, 200, 255}}},
      {"rows of every width from 1 to 320, shades falling", {{0, 0, 255}, {0, 200, 255}, {320, 200, 0}}},
      {"a short face on the last rows", {{300, 190, 40}, {290, 200, 250}, {320, 200, 0}, {320, 194, 7}}},
  };
  for (const auto& c : cases) ASSERT_NO_FATAL_FAILURE(expect_same_pixels(c.corners, c.name));
}

TEST_F(QuickFiller, RandomAndHostileFacesDrawAsThePlainFiller) {
  const int32_t special[] = {int_min, -16385, -513, -512, -1, 0, 1, 199, 200, 201, 255, 256, 319, 320, 321, 511, 512, int_max};
  std::mt19937 random(31);
  auto pick = [&](int32_t low, int32_t high) {
    return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
  };
  auto value = [&](int32_t low, int32_t high) -> int32_t {
    switch (random() % 8) {
      case 0: return special[random() % (sizeof special / sizeof special[0])];
      case 1: return static_cast<int32_t>(random());
      default: return pick(low, high);
    }
  };
  for (int32_t n = 0; n < 20000; ++n) {
    std::vector<Corner> corners(pick(1, 20));
    const bool small = n % 2 == 0;  // small faces on the screen, as the samples have
    const int32_t x0 = pick(0, 320), y0 = pick(0, 200);
    for (Corner& c : corners) {
      // Offsets of up to 12 around a point that may lie on the border push some of the small faces
      // off the screen too.
      c = small ? Corner{x0 + pick(-12, 12), y0 + pick(-12, 12), pick(0, 255)}
                : Corner{value(-20, 340), value(-20, 220), value(-600, 600)};
    }
    ASSERT_NO_FATAL_FAILURE(expect_same_pixels(corners, "random face " + std::to_string(n)));
  }
}

class QuickSort : public ::testing::Test {
 protected:
  void SetUp() override { clear_scene(); }

  // Two vertices per face, at depths d and d ^ odd[f]: the face's key is 4d, or
  // 4d + 2 or 4d - 2 where odd[f] is 1.
  static void make_faces(const std::vector<int32_t>& depths, const std::vector<int32_t>& odd,
                         const std::vector<int32_t>& listing) {
    clear_scene();
    for (size_t f = 0; f < depths.size(); ++f) {
      vertices[2 * f] = Vertex{};
      vertices[2 * f].depth = depths[f];
      vertices[2 * f + 1] = Vertex{};
      // Xor with 1 moves to a neighbouring depth without overflow: int_max goes to int_max - 1 and
      // int_min to int_min + 1.
      vertices[2 * f + 1].depth = depths[f] ^ odd[f];
      faces[f].count = 2;
      faces[f].index[0] = static_cast<int32_t>(2 * f);
      faces[f].index[1] = static_cast<int32_t>(2 * f + 1);
    }
    face_count = static_cast<int32_t>(depths.size());
    vertex_count = 2 * face_count;
    std::copy(listing.begin(), listing.end(), visible_faces);
    visible_count = static_cast<int32_t>(listing.size());
  }
};

TEST_F(QuickSort, ListsEqualKeysAndAnyRangeOfKeysAsTheMergeSort) {
  std::mt19937 random(41);
  // The counting sort takes key ranges up to 8190 (depths up to 2047 apart), so
  // spreads of 2048 and more reach past it now and then.
  const int32_t spreads[] = {1, 3, 1023, 1024, 1025, 2000, 2048, 2049, 2050, 65536, int_max};
  constexpr int32_t spread_count = sizeof spreads / sizeof spreads[0];
  for (int32_t n = 0; n < 4000; ++n) {
    const int32_t count = 1 + static_cast<int32_t>(random() % max_faces);
    const uint32_t spread = static_cast<uint32_t>(spreads[n % spread_count]);
    const int32_t centre = static_cast<int32_t>(random() % 4001) - 2000;
    std::vector<int32_t> depths(count);
    for (int32_t& d : depths) {
      const int64_t offset = spread > 1 ? static_cast<int64_t>(random() % spread) - spread / 2 : 0;
      d = static_cast<int32_t>(std::max<int64_t>(int_min, std::min<int64_t>(int_max, centre + offset)));
    }
    if (n % 17 == 0) depths[0] = int_min, depths[count - 1] = int_max;
    std::vector<int32_t> odd(count, 0);
    if (n % 2 == 1)
      for (int32_t& o : odd) o = static_cast<int32_t>(random() % 2);
    std::vector<int32_t> listing;
    for (int32_t f = 0; f < count; ++f)
      if (random() % 4 != 0) listing.push_back(f);
    std::shuffle(listing.begin(), listing.end(), random);
    make_faces(depths, odd, listing);
    in_every_form([&] { expect_same_order("random list " + std::to_string(n)); });
    ASSERT_FALSE(HasFatalFailure());
  }
}

// Faces of any count the store allows (none or less, one, two, with corners
// named twice; or triangles and quads alone), corners anywhere and at any depth: the facing test and the
// keys in one pass list, order and key them as cull_faces and sort_faces do.
TEST_F(QuickSort, OnePassCullingAndKeysMatchCullFacesThenSortFaces) {
  std::mt19937 random(43);
  const int32_t special[] = {int_min, int_min + 1, -65537, -65536, -1, 0, 1, 65535, 65536, int_max};
  auto value = [&](int32_t spread) -> int32_t {
    if (random() % 6 == 0) return special[random() % (sizeof special / sizeof special[0])];
    return static_cast<int32_t>(random() % static_cast<uint32_t>(2 * spread + 1)) - spread;
  };
  for (int32_t n = 0; n < 3000; ++n) {
    clear_scene();
    vertex_count = 1 + static_cast<int32_t>(random() % max_vertices);
    const int32_t spread = n % 3 == 0 ? 400 : 40000;
    for (int32_t v = 0; v < vertex_count; ++v) {
      vertices[v] = Vertex{};
      vertices[v].sx = value(spread);
      vertices[v].sy = value(spread);
      vertices[v].depth = value(spread);
    }
    // The first counts at the edges of the AVX-512 form's blocks of sixteen.
    const int32_t edge_counts[] = {0, 1, 15, 16, 17, 31, 32, 33, 288, 299, max_faces};
    constexpr int32_t edge_cases = sizeof edge_counts / sizeof edge_counts[0];
    face_count = n < edge_cases ? edge_counts[n] : static_cast<int32_t>(random() % (max_faces + 1));
    for (int32_t f = 0; f < face_count; ++f) {
      faces[f] = Face{};
      // Every third store of triangles and quads alone, which the AVX-512 form
      // takes sixteen at a time (a block with any other face goes the plain way).
      faces[f].count = n % 3 == 1 ? 3 + static_cast<int32_t>(random() % 2)
                                  : static_cast<int32_t>(random() % (max_corners + 3)) - 2;
      for (int32_t j = 0; j < max_corners; ++j) faces[f].index[j] = static_cast<int32_t>(random() % vertex_count);
      if (random() % 4 == 0) faces[f].index[2] = faces[f].index[0];
    }
    in_every_form([&] { expect_same_cull_and_order("random store " + std::to_string(n)); });
    ASSERT_FALSE(HasFatalFailure());
  }
}

}  // namespace
