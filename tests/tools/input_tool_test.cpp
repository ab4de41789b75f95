// The tool given names that are no regular file: each ends at once with a reason.
#include <sys/resource.h>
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

// Every command that reads an object file or a mesh opens only a regular file, as the
// viewer does, and never waits: /dev/zero once kept info counting bytes up to a limit,
// convert read it until memory ran out, and a named pipe with no writer made info and
// export wait for ever in the open (convert, on its second opening).
TEST(ToolInput, DevicesAndPipesEndWithAReason) {
  const std::string folder = make_temp_directory();
  const std::string fifo = folder + "/pipe.obj";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = folder + "/out.v10";
  const std::string device = ": cannot be read: it is a device, not a regular file\n";
  const std::string pipe = ": cannot be read: it is a named pipe, not a regular file\n";
  const DeviceCase cases[] = {
      {"info on /dev/zero", {"info", "/dev/zero"}, "v10: /dev/zero" + device},
      {"info on a pipe", {"info", fifo}, "v10: " + fifo + pipe},
      {"export of /dev/zero", {"export", "/dev/zero", folder + "/out.obj"}, "v10: /dev/zero" + device},
      {"export of a pipe", {"export", fifo, folder + "/out.obj"}, "v10: " + fifo + pipe},
      {"convert of /dev/null", {"convert", "/dev/null", out}, "v10: /dev/null" + device},
      {"convert of a pipe", {"convert", fifo, out}, "v10: " + fifo + pipe},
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

// Meshes whose headers count more elements than memory holds are refused by the
// conversion's own ceiling on what reading may allocate, not by the machine: the
// limit on the tool's memory here (above that ceiling) only keeps a conversion
// without one from taking the machine's memory. AddressSanitizer reserves more
// address space than any such limit allows, and its allocator stops the process.
#if !defined(__SANITIZE_ADDRESS__)
TEST(ToolInput, MeshesTooLargeForMemorySaySo) {
  const std::string folder = make_temp_directory();
  const std::pair<const char*, std::string> meshes[] = {
      {"huge.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"},
      {"huge.off", "OFF\n2000000000 1 0\n0 0 0\n"},
  };
  rlimit old_limit{};
  getrlimit(RLIMIT_AS, &old_limit);
  rlimit limited = old_limit;
  limited.rlim_cur = rlim_t{3} << 30;
  setrlimit(RLIMIT_AS, &limited);
  for (const auto& [name, text] : meshes) {
    SCOPED_TRACE(name);
    const std::string mesh = folder + "/" + name;
    write_file(mesh, text);
    const RunResult result = run_v10({"convert", mesh, folder + "/out.v10"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "v10: " + mesh +
                              ": the mesh it describes is too large: reading it would take more than the 2 GiB a "
                              "conversion may allocate\n");
  }
  setrlimit(RLIMIT_AS, &old_limit);
  EXPECT_FALSE(std::filesystem::exists(folder + "/out.v10"));
  std::filesystem::remove_all(folder);
}
#endif

#endif

}  // namespace
