// Meshes the convert path must refuse with a clear reason and without writing
// anything, and their neighbours that it must still take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

#ifdef V10_BINARY

struct MeshCase {
  const char* file;      // under tests/data/convert
  int exit_status;
  const char* message;   // on standard error; empty when it converts
};

TEST(ConvertInput, CornersThatAreNoNumberAreRefused) {
  const MeshCase cases[] = {
      // NaN has no order: before it was refused, it reached the welding's map.
      {"nan-corner.obj", 2, "it has corners whose coordinates are not finite numbers"},
      // 1e39 reads as a float infinity; it was blamed on --keep-size, which was not given.
      {"infinite-corner.obj", 2, "it has corners whose coordinates are not finite numbers"},
      {"huge-corners.obj", 2, "nothing is left of it at whole-unit precision"},
      // A point that no face uses is never looked at.
      {"unused-nan-point.obj", 0, ""},
  };
  const std::string folder = make_temp_directory();
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = std::string(LORQUITH_SOURCE_DIR) + "/tests/data/convert/" + c.file;
    const std::string out = folder + "/out.v10";
    std::filesystem::remove(out);
    RunOptions options;
    const RunResult result = run_program({V10_BINARY, "convert", "--quiet", in, out}, options);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    if (c.exit_status == 0) {
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(std::filesystem::exists(out));
    } else {
      EXPECT_EQ(result.err, "v10: " + in + ": " + c.message + "\n");
      EXPECT_FALSE(std::filesystem::exists(out));
      EXPECT_TRUE(std::filesystem::is_empty(folder));  // no temporary left behind either
    }
  }
  std::filesystem::remove_all(folder);
}

#endif

}  // namespace
