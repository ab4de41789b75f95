// The x87 path of LORQUITH.EXE against the x86-64 SSE2 build: the set-up
// tables, normals and light from the very objects linked into the DOS program,
// run natively as a static i386 program (DOSBox ignores the precision setting).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geometry/normals.h"
#include "geometry/tables.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

const std::string fpu_tables = std::string(LORQUITH_DOS_BUILD) + "/fpu_tables";

std::vector<int32_t> as_values(const std::string& bytes) {
  std::vector<int32_t> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// The same layout as fpu_tables writes, from the x86-64 build.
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

std::vector<int32_t> x87_set_up(const std::string& object, bool default_precision) {
  RunOptions options;
  options.stdin_bytes = object;
  std::vector<std::string> command = {fpu_tables};
  if (default_precision) command.emplace_back("default-precision");
  const RunResult result = run_program(command, options);
  EXPECT_EQ(result.exit_status, 0) << fpu_tables << " (built by make dos): " << result.err;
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

TEST(DosFpu, TheX87AtDoublePrecisionSetsUpExactlyAsSse2) {
  const std::vector<std::string> names = samples();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const std::string object = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + name);
    EXPECT_EQ(count_differences(x87_set_up(object, false), native_set_up(object)), 0) << name;
  }
}

// Without the precision setting the comparison above would fail: it can catch a missing one.
TEST(DosFpu, TheX87AtItsDefaultPrecisionDiffers) {
  int32_t differences = 0;
  for (const std::string& name : samples()) {
    const std::string object = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + name);
    const int32_t found = count_differences(x87_set_up(object, true), native_set_up(object));
    ASSERT_GE(found, 0) << name;
    differences += found;
  }
  EXPECT_GT(differences, 0);
}

}  // namespace
