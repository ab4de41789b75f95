// What v10 prints: names from outside shown as text, never as control sequences.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

namespace fs = std::filesystem;

// A name that would retitle the terminal, wipe it, break the line, start a C1 control
// sequence and turn the text right to left.
const std::string hostile = "\x1B]0;PWNED\x07\x1B[2J\n\xC2\x9B" "31m\xE2\x80\xAEx";
const std::string hostile_shown = R"(\x1B]0;PWNED\x07\x1B[2J\x0A\u009B31m\u202Ex)";

// Whether the text holds a byte a terminal acts on besides the line break: C0, DEL,
// C1 as UTF-8, the bidirectional controls.
bool has_controls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;
    if (byte == 0xE2 && next == 0x80 && third >= 0xAA && third <= 0xAE) return true;
    if (byte == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

struct NameCase {
  std::string name;
  std::vector<std::string> arguments;
  int status;
};

TEST(V10Printing, NamesFromOutsideAreShownAsText) {
  const std::string folder = make_temp_directory();
  const std::string object = hostile + ".v10", mesh = hostile + ".obj";
  ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, folder).exit_status, 0);
  fs::copy_file(folder + "/cube.v10", folder + "/" + object);
  fs::copy_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj", folder + "/" + mesh);
  const NameCase cases[] = {
      {"info", {"info", object}, 0},
      {"info of a missing file", {"info", hostile}, 2},
      {"make", {"make", "cube", hostile + "-made.v10"}, 0},
      {"make of an unknown shape", {"make", hostile, "out.v10"}, 2},
      {"convert", {"convert", mesh, hostile + "-converted.v10"}, 0},
      {"convert onto its source", {"convert", mesh, "./" + mesh}, 2},
      {"export of a missing file", {"export", hostile, "out.obj"}, 2},
      {"export onto its source", {"export", object, "./" + object}, 2},
      {"render a GIF", {"render", object, "--frames", "2", "--gif", hostile + ".gif"}, 0},
      {"render PNG frames", {"render", object, "--frames", "2", "--png", hostile + "-frames"}, 0},
      {"render of a missing file", {"render", hostile, "--gif", "out.gif"}, 2},
      {"an unknown command", {hostile}, 2},
      {"a bad option value", {"make", "cube", "out.v10", "--size", hostile}, 2},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run_v10(c.arguments, folder);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_FALSE(has_controls(result.out)) << result.out;
    EXPECT_FALSE(has_controls(result.err)) << result.err;
    EXPECT_NE((result.out + result.err).find(hostile_shown), std::string::npos) << result.out << result.err;
  }
  fs::remove_all(folder);
}

// A long name is shown cut, as every message shows text from outside.
TEST(V10Printing, LongNamesAreShownCut) {
  const std::string folder = make_temp_directory();
  const std::string name = std::string(250, 'n') + ".v10";
  const RunResult result = run_v10({"info", name}, folder);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "v10: " + std::string(200, 'n') + "...: cannot be read: No such file or directory\n");
  fs::remove_all(folder);
}

}  // namespace

#endif
