// The set-up of LORQUITH.EXE against the x86-64 SSE2 build: the tables, normals and
// light from the very objects linked into the DOS program (floating point on the integer
// unit alone), run natively as a static i386 program, on every sample and on random
// objects.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/normals.h"
#include "geometry/tables.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

const std::string set_up_tables = std::string(LORQUITH_DOS_BUILD) + "/set_up_tables";

std::vector<int32_t> as_values(const std::string& bytes) {
  std::vector<int32_t> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// The same layout as set_up_tables writes, from the x86-64 build.
std::vector<int32_t> native_set_up(const std::string& object) {
  clear_scene();
  store_object(reinterpret_cast<const unsigned char*>(object.data()), static_cast<int32_t>(object.size()));
  compute_normals();
  init_trig_tables();
  init_light();
  std::vector<int32_t> values(cos_table, cos_table + 1024);
  values.insert(values.end(), sin_table, sin_table + 1024);
  values.insert(values.end(), {light_x, light_y, light_z, vertex_count, face_count});
  for (int32_t v = 0; v < vertex_count; ++v) values.insert(values.end(), {vertices[v].nx, vertices[v].ny, vertices[v].nz});
  for (int32_t f = 0; f < face_count; ++f) values.insert(values.end(), {faces[f].nx, faces[f].ny, faces[f].nz});
  return values;
}

std::vector<int32_t> dos_set_up(const std::string& object) {
  RunOptions options;
  options.stdin_bytes = object;
  const RunResult result = run_program({set_up_tables}, options);
  EXPECT_EQ(result.exit_status, 0) << set_up_tables << " (built by make dos): " << result.err;
  return as_values(result.out);
}

int32_t count_differences(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  if (a.size() != b.size()) return -1;
  int32_t differences = 0;
  for (size_t i = 0; i < a.size(); ++i) differences += a[i] != b[i] ? 1 : 0;
  return differences;
}

std::vector<std::string> samples() {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(std::string(LORQUITH_SOURCE_DIR) + "/objects")) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".v10") names.push_back(name);
  }
  return names;
}

TEST(DosSetUp, EqualsTheSse2BuildOnEverySample) {
  const std::vector<std::string> names = samples();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string object = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + name);
    EXPECT_EQ(count_differences(dos_set_up(object), native_set_up(object)), 0) << name;
  }
}

// Objects of random corners, and faces of 3 to 20 random corners of them: normals of
// every direction and length, sums of many faces, lengths near zero.
std::string random_object(std::mt19937& random) {
  std::uniform_int_distribution<int32_t> coordinate(-32768, 32767), small(-3, 3), corners(3, 20);
  const int32_t vertex_count = std::uniform_int_distribution<int32_t>(3, 600)(random);
  const int32_t face_count = std::uniform_int_distribution<int32_t>(1, 300)(random);
  const bool tiny = random() % 4 == 0;
  std::string bytes;
  const auto put = [&](int32_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  put(vertex_count);
  for (int32_t v = 0; v < 3 * vertex_count; ++v) put(tiny ? small(random) : coordinate(random));
  put(face_count);
  for (int32_t f = 0; f < face_count; ++f) {
    const int32_t count = corners(random);
    put(count);
    for (int32_t c = 0; c < count; ++c) put(std::uniform_int_distribution<int32_t>(0, vertex_count - 1)(random));
    put(0);
  }
  return bytes;
}

TEST(DosSetUp, EqualsTheSse2BuildOnRandomObjects) {
  std::mt19937 random(20270103);
  for (int32_t round = 0; round < 40; ++round) {
    const std::string object = random_object(random);
    const std::vector<int32_t> native = native_set_up(object);
    ASSERT_GT(native.size(), 2048u + 5u) << "round " << round << ": the object was refused";
    EXPECT_EQ(count_differences(dos_set_up(object), native), 0) << "round " << round;
  }
}

}  // namespace
