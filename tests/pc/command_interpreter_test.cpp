// The stand-in for "dir *.v10/w": which files it lists, in what order and shape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "pc/pc.h"
#include "support/test_support.h"

namespace {

// Runs command_interpreter_run inside a fresh temporary folder that each test fills, then compares
// the captured standard output byte for byte. The listing is taken from the current directory, so
// SetUp must change into the folder before a test creates its files by bare name, and TearDown
// changes back to the saved path.
class DirectoryListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    folder = make_temp_directory();
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

  std::string list(const char* command_line, int32_t* status = nullptr) {
    testing::internal::CaptureStdout();
    const int32_t result = command_interpreter_run(command_line);
    if (status != nullptr) *status = result;
    return testing::internal::GetCapturedStdout();
  }

  char previous[4096];
  std::string folder;
};

TEST_F(DirectoryListing, MatchesWithoutRegardToCaseAndSortsTheNames) {
  // Only three names end in .v10 whatever their case: "v10" has no dot and "gamma.v10.bak" ends
  // otherwise. Three files of 10 bytes give the 30 in the total.
  for (const char* name : {"zeta.v10", "Alpha.V10", "beta.v10", "notes.txt", "gamma.v10.bak", "v10"})
    write_file(name, std::string(10, 'x'));
  // A directory whose name fits the pattern must be neither listed nor counted.
  mkdir("folder.v10", 0755);
  EXPECT_EQ(list("dir *.v10/w"), "Alpha.V10       beta.v10        zeta.v10\n        3 file(s)             30 bytes\n");
}

TEST_F(DirectoryListing, WideFormFillsEightyColumnsInSixteenCharacterFields) {
  for (int i = 0; i < 7; ++i) write_file("object" + std::to_string(i) + ".v10", "");
  // This name has 24 characters, so it takes two 16-character fields and leaves room for three
  // more names in 80 columns. It is created last but sorts first.
  write_file(std::string(20, 'l') + ".v10", "");
  EXPECT_EQ(list("dir *.v10/w"),
            "llllllllllllllllllll.v10        object0.v10     object1.v10     object2.v10\n"
            "object3.v10     object4.v10     object5.v10     object6.v10\n"
            "        8 file(s)              0 bytes\n");
}

TEST_F(DirectoryListing, SaysSoWhenNothingMatches) {
  write_file("readme.txt", "x");
  int32_t status = 0;
  EXPECT_EQ(list("dir *.v10/w", &status), "File not found\n");
  EXPECT_EQ(status, 1);
}

TEST_F(DirectoryListing, RunsNothingButTheListing) {
  // Status 1 also means that no file matched, so the empty output is what tells a refusal apart.
  const char* refused[] = {"", "del *.v10", "dir; touch hacked", "dirx *.v10", "dir *.v10/q", "echo hi"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    int32_t status = 0;
    EXPECT_EQ(list(line, &status), "");
    EXPECT_EQ(status, 1);
  }
  EXPECT_NE(access("hacked", F_OK), 0);
}

}  // namespace
