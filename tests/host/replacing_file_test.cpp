// The one file writer: a file is on the disk before it takes the place of the
// old one. fsync is replaced here, so the test sees when it is called and on
// what, and can make it fail as a dying disk does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/replacing_file.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

struct Flush {
  std::string path;       // the file flushed
  int64_t size;           // its size then
  bool target_was_there;  // whether the target held the new bytes already
};

std::vector<Flush> flushes;
std::string watched_target;
std::string expected_bytes;
bool fail_flushes = false;

}  // namespace

extern "C" int fsync(int file) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", file);
  char path[4096] = {};
  const ssize_t length = readlink(link, path, sizeof path - 1);
  struct stat status {};
  fstat(file, &status);
  const bool replaced = !watched_target.empty() && read_file(watched_target) == expected_bytes;
  flushes.push_back({std::string(path, length > 0 ? static_cast<size_t>(length) : 0), status.st_size, replaced});
  if (fail_flushes) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, file));
}

namespace {

TEST(ReplacingFile, FlushesTheWholeFileBeforeItTakesThePlace) {
  const std::string folder = make_temp_directory();
  const std::string target = folder + "/out.v10";
  write_file(target, "the old file");
  const std::string bytes(100'000, 'n');
  watched_target = target;
  expected_bytes = bytes;
  flushes.clear();

  std::string why;
  ASSERT_TRUE(write_file_replacing(target, bytes, why)) << why;
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].path.rfind(folder + "/", 0), 0u) << "a temporary beside it: " << flushes[0].path;
  EXPECT_NE(flushes[0].path, target);
  EXPECT_EQ(flushes[0].size, static_cast<int64_t>(bytes.size()));
  EXPECT_FALSE(flushes[0].target_was_there) << "flushed before the rename";
  EXPECT_EQ(read_file(target), bytes);

  // A temporary written by a recorder, renamed into place.
  std::string temporary = folder + "/.frame.partial-XXXXXX";
  const int file = create_temporary_file(temporary);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "pic", 3), 3);
  close(file);
  expected_bytes = "pic";
  flushes.clear();
  ASSERT_TRUE(rename_into_place(temporary, target, why)) << why;
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].path, temporary);
  EXPECT_EQ(flushes[0].size, 3);
  EXPECT_FALSE(flushes[0].target_was_there);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"out.v10"});
  watched_target.clear();
}

TEST(ReplacingFile, AFlushThatFailsKeepsTheOldFileAndLeavesNothing) {
  const std::string folder = make_temp_directory();
  const std::string target = folder + "/out.v10";
  write_file(target, "the old file");
  fail_flushes = true;
  std::string why;
  EXPECT_FALSE(write_file_replacing(target, "new bytes", why));
  EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << why;

  std::string temporary = folder + "/.frame.partial-XXXXXX";
  const int file = create_temporary_file(temporary);
  ASSERT_GE(file, 0);
  close(file);
  why.clear();
  EXPECT_FALSE(rename_into_place(temporary, target, why));
  EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << why;
  fail_flushes = false;
  EXPECT_EQ(read_file(target), "the old file");
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"out.v10"});
}

// The file being read is named in the refusal as a message shows a name: escaped.
TEST(ReplacingFile, TheSourceNamedInARefusalIsEscaped) {
  const std::string folder = make_temp_directory();
  const std::string target = folder + "/out.v10";
  const std::string source = folder + "/\x1B]0;PWNED\x07.v10";
  write_file(target, "bytes");
  ASSERT_EQ(link(target.c_str(), source.c_str()), 0);
  std::string why;
  EXPECT_FALSE(may_replace(target, why, source));
  EXPECT_EQ(why, "it is the same file as " + folder + "/\\x1B]0;PWNED\\x07.v10, which is being read");
}

}  // namespace
