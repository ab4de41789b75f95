// The DOS file service: only a regular file opens, and nothing waits.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pc/pc.h"
#include "support/test_support.h"

namespace {

// Fills one folder with a regular file, a directory, a named pipe and symbolic links, then passes
// each path to dos_open_file and checks both the returned stream and the refusal text. A path that
// leads nowhere gives no stream and no refusal, while an existing object of the wrong kind gives
// its reason.
TEST(DosFiles, OpensOnlyARegularFileAndSaysWhatElseIsThere) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/object.v10", "abcd");
  std::filesystem::create_directory(folder + "/folder.v10");
  ASSERT_EQ(mkfifo((folder + "/pipe.v10").c_str(), 0600), 0);
  // The link targets are relative, so they resolve from the folder that holds the links, not from
  // the current directory.
  std::filesystem::create_symlink("object.v10", folder + "/link.v10");
  std::filesystem::create_symlink("pipe.v10", folder + "/to-pipe.v10");
  struct Case {
    std::string name;
    bool opens;
    const char* refusal;  // nullptr: none, or it cannot be opened at all
  };
  const Case cases[] = {
      {folder + "/object.v10", true, nullptr},
      {folder + "/link.v10", true, nullptr},
      {folder + "/missing.v10", false, nullptr},
      {"", false, nullptr},
      {folder + "/folder.v10", false, "it is a folder"},
      {folder + "/pipe.v10", false, "it is a named pipe, not a regular file"},  // no writer: once waited for ever
      {folder + "/to-pipe.v10", false, "it is a named pipe, not a regular file"},
      {"/dev/null", false, "it is a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null text, so a call that leaves it untouched fails the nullptr check below.
    const char* refusal = "unset";
    std::FILE* file = dos_open_file(c.name.c_str(), refusal);
    EXPECT_EQ(file != nullptr, c.opens);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, nullptr);
    } else {
      ASSERT_NE(refusal, nullptr);
      EXPECT_STREQ(refusal, c.refusal);
    }
    if (file != nullptr) {
      // Asking for 8 bytes and getting 4 shows the file ends there, and the zeros left over
      // terminate the text for the comparison.
      char bytes[8] = {};
      EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 4u);
      EXPECT_STREQ(bytes, "abcd");
      std::fclose(file);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
