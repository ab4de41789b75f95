// The tool given names that are no regular file: each ends at once with a reason.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

#ifdef V10_BINARY

struct DeviceCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;  // on standard error
};

// /dev/zero once kept info counting bytes for ever, and convert read it into
// memory until memory ran out; a pipe made convert block on its second opening.
// convert is given /dev/null and a pipe, not /dev/zero: the same test of the
// file's kind refuses all three, and should it ever regress, a pipe times out
// where /dev/zero would take the machine's memory.
TEST(ToolInput, DevicesAndPipesEndWithAReason) {
  const std::string folder = make_temp_directory();
  const std::string fifo = folder + "/pipe.obj";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = folder + "/out.v10";
  const DeviceCase cases[] = {
      {"info on /dev/zero", {"info", "/dev/zero"}, "v10: /dev/zero: cannot be read: it goes on for more than 1 GiB\n"},
      {"export of /dev/zero", {"export", "/dev/zero", folder + "/out.obj"},
       "v10: /dev/zero: cannot be read: it goes on for more than 1 GiB\n"},
      {"convert of /dev/null", {"convert", "/dev/null", out}, "v10: /dev/null: cannot be read: it is not a regular file\n"},
      {"convert of a pipe", {"convert", fifo, out}, "v10: " + fifo + ": cannot be read: it is not a regular file\n"},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command{V10_BINARY};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    RunOptions options;
    options.timeout_seconds = 60;
    const RunResult result = run_program(command, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(folder + "/out.obj"));
  std::filesystem::remove_all(folder);
}

#endif

}  // namespace
