// The one file writer: a file is on the disk before it takes the place of the
// old one. fsync is replaced here, so the test sees when it is called and on
// what, and can make it fail as a dying disk does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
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
bool exchange_unsupported = false;  // as on a disk that cannot exchange folders
bool fail_unlinks = false;

}  // namespace

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  if (exchange_unsupported && (flags & RENAME_EXCHANGE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

extern "C" int unlink(const char* path) {
  if (fail_unlinks) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_unlink, path));
}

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

bool is_numbered(const std::string& name) { return name.rfind("f-", 0) == 0; }

// Entry by entry (no exchange), an earlier entry that cannot be removed is named with its
// folder's path escaped.
TEST(ReplacingFolder, AnEntryThatCannotBeRemovedIsNamedEscaped) {
  const std::string parent = make_temp_directory();
  const std::string target = parent + "/\x1B]0;PWNED\x07";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  write_file(target + "/f-3", "old");
  std::string staging = parent + "/.out.partial-XXXXXX";
  ASSERT_TRUE(create_temporary_folder(staging));
  write_file(staging + "/f-1", "new");
  std::string why;
  exchange_unsupported = fail_unlinks = true;
  const bool placed = rename_folder_into_place(staging, target, is_numbered, why);
  exchange_unsupported = fail_unlinks = false;
  EXPECT_FALSE(placed);
  EXPECT_EQ(why, "cannot remove " + parent + "/\\x1B]0;PWNED\\x07/f-3 of the earlier content: " +
                     std::strerror(EPERM));
}

// A finished folder takes the place of another in one step: the numbered
// entries are the new ones only, everything else the old folder held stays.
TEST(ReplacingFolder, TakesThePlaceInOneStepAndKeepsWhatIsNotReplaced) {
  struct Case {
    const char* name;
    std::vector<std::string> old_files;  // empty with no_folder: nothing there
    bool no_folder;
    bool pipe_in_the_way;  // a named pipe named like a new entry
    std::vector<std::string> expected;  // "" when refused
  };
  const std::vector<Case> cases = {
      {"nothing there", {}, true, false, {"f-1", "f-2"}},
      {"an empty folder", {}, false, false, {"f-1", "f-2"}},
      {"a longer earlier run and other files", {"f-1", "f-2", "f-3", "notes"}, false, false, {"f-1", "f-2", "notes"}},
      {"a pipe in the way", {"f-3"}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = make_temp_directory();
    const std::string target = parent + "/out";
    if (!c.no_folder) {
      ASSERT_EQ(mkdir(target.c_str(), 0750), 0);
      ASSERT_EQ(mkdir((target + "/sub").c_str(), 0777), 0);
      for (const std::string& name : c.old_files) write_file(target + "/" + name, "old");
      if (c.pipe_in_the_way) {
        ASSERT_EQ(mkfifo((target + "/f-1").c_str(), 0600), 0);
      }
    }
    std::string staging = parent + "/.out.partial-XXXXXX";
    ASSERT_TRUE(create_temporary_folder(staging));
    for (const char* name : {"f-1", "f-2"}) write_file(staging + "/" + name, "new");
    std::string why;
    const bool placed = rename_folder_into_place(staging, target, is_numbered, why);
    EXPECT_EQ(placed, !c.expected.empty()) << why;
    EXPECT_EQ(folder_entries(parent), std::vector<std::string>{"out"}) << "nothing beside it";
    if (c.expected.empty()) {
      EXPECT_EQ(why, "f-1: it is a named pipe, not a regular file");
      continue;
    }
    std::vector<std::string> expected = c.expected;
    if (!c.no_folder) expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(target), expected);
    for (const char* name : {"f-1", "f-2"}) EXPECT_EQ(read_file(target + "/" + name), "new");
    struct stat placed_folder {};
    ASSERT_EQ(stat(target.c_str(), &placed_folder), 0);
    if (!c.no_folder) {
      EXPECT_EQ(placed_folder.st_mode & 0777, 0750u) << "the folder's own permissions";
    }
  }
}

// What a run killed outright left (no lock held on it) goes when the next one
// makes a partial of the same pattern there; a live one's, and whatever the
// pattern could not have made, stay.
TEST(PartialFiles, TheNextRunRemovesAbandonedOnesOnly) {
  const std::string folder = make_temp_directory();
  std::string live_file = folder + "/out.gif.partial-XXXXXX";
  const int live = create_temporary_file(live_file);
  ASSERT_GE(live, 0);
  std::string live_folder = folder + "/.out.partial-XXXXXX";
  ASSERT_TRUE(create_temporary_folder(live_folder));
  write_file(live_folder + "/frame", "live");
  write_file(folder + "/out.gif.partial-Ab12Cd", "abandoned");
  ASSERT_EQ(mkdir((folder + "/.out.partial-Zz99Yy").c_str(), 0700), 0);
  write_file(folder + "/.out.partial-Zz99Yy/frame", "abandoned");
  const std::vector<std::string> others = {"out.gif.partial-Ab12C", "out.gif.partial-Ab12C-", "other.partial-Ab12Cd",
                                           "out.gif.partial-link"};
  for (const std::string& name : others) write_file(folder + "/" + name, "someone else's");
  ASSERT_EQ(symlink("out.gif.partial-Ab12C", (folder + "/out.gif.partial-Link12").c_str()), 0);
  ASSERT_EQ(mkdir((folder + "/out.gif.partial-Dir123").c_str(), 0700), 0);

  std::string next_file = folder + "/out.gif.partial-XXXXXX";
  const int next = create_temporary_file(next_file);
  ASSERT_GE(next, 0);
  std::string next_folder = folder + "/.out.partial-XXXXXX";
  ASSERT_TRUE(create_temporary_folder(next_folder));

  std::vector<std::string> expected = others;
  for (const std::string& path : {live_file, live_folder, next_file, next_folder})
    expected.push_back(path.substr(folder.size() + 1));
  expected.push_back("out.gif.partial-Link12");
  expected.push_back("out.gif.partial-Dir123");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(folder), expected);
  EXPECT_EQ(read_file(live_folder + "/frame"), "live");
  close(live);
  close(next);
  for (const std::string& path : {live_file, next_file}) discard_temporary_file(path);
  for (const std::string& path : {live_folder, next_folder}) remove_partial_folder(path);
}

}  // namespace
