// What v10 prints: names from outside shown as text, never as control sequences, and a
// report that cannot reach standard output an error.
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

struct FullCase {
  std::string name;
  std::vector<std::string> arguments;
  int status;  // 0 for the commands that print nothing on standard output
};

// Standard output on a full disk: a command whose report does not arrive fails, as
// `render --gif -` does when the GIF does not.
TEST(V10Printing, AFailedWriteToStandardOutputIsAnError) {
  const std::string folder = make_temp_directory();
  ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, folder).exit_status, 0);
  fs::copy_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj", folder + "/house.obj");
  // The reason, where the last write says it; a write that failed earlier leaves none.
  const std::string full = "v10: standard output: cannot be written: No space left on device\n";
  const std::string failed = "v10: standard output: cannot be written: writing failed\n";
  // More than a buffer of standard output: the first write fails before the end.
  std::vector<std::string> many_files{"info"};
  many_files.insert(many_files.end(), 400, "cube.v10");
  const FullCase cases[] = {
      {"info", {"info", "cube.v10"}, 2},
      {"info of many files", many_files, 2},
      {"make", {"make", "cube", "made.v10"}, 2},
      {"convert", {"convert", "house.obj", "house.v10"}, 2},
      {"render a GIF", {"render", "cube.v10", "--frames", "2", "--gif", "cube.gif"}, 2},
      {"render a GIF to standard output", {"render", "cube.v10", "--frames", "2", "--gif", "-"}, 2},
      {"render PNG frames", {"render", "cube.v10", "--frames", "2", "--png", "frames"}, 2},
      {"help", {"--help"}, 2},
      {"a command's help", {"convert", "--help"}, 2},
      {"version", {"--version"}, 2},
      {"convert, quiet", {"convert", "-q", "house.obj", "quiet.v10"}, 0},
      {"export", {"export", "cube.v10", "cube.obj"}, 2},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", V10_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    RunOptions options;
    options.close_stdin = true;
    options.working_directory = folder;
    const RunResult result = run_program(command, options);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    if (c.status == 2) {
      // One line, said once.
      EXPECT_TRUE(result.err == full || result.err == failed) << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
  fs::remove_all(folder);
}

}  // namespace

#endif
