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

// A name is listed in its shown form: it cannot retitle or clear the terminal, nor break a line.
TEST_F(DirectoryListing, NamesAreListedEscaped) {
  struct Case {
    const char* what;
    std::string name;
    std::string listed;  // the wide listing's line
  } cases[] = {
      {"a title command", "\x1B]0;PWNED\x07.v10", "\\x1B]0;PWNED\\x07.v10"},
      {"a screen clear", "\x1B[2J\x1B[H.v10", "\\x1B[2J\\x1B[H.v10"},
      {"a newline", "two\nlines.v10", "two\\x0Alines.v10"},
      {"a carriage return", "over\rwrite.v10", "over\\x0Dwrite.v10"},
      {"a C1 control as UTF-8", "\xC2\x9B" "2J.v10", "\\u009B2J.v10"},
      {"a lone C1 byte", "\x9D" "0;x.v10", "\\x9D0;x.v10"},
      {"a right-to-left override", "cube\xE2\x80\xAE" "01v.v10", "cube\\u202E01v.v10"},
      {"Latin-1", "caf\xE9.v10", "caf\\xE9.v10"},
      {"UTF-8 stays", "caf\xC3\xA9.v10", "caf\xC3\xA9.v10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(c.name, "1234");
    EXPECT_EQ(list("dir *.v10/w"), c.listed + "\n        1 file(s)              4 bytes\n");
    EXPECT_EQ(list("dir *.v10"), c.listed + "\n        1 file(s)              4 bytes\n");
    ASSERT_EQ(unlink(c.name.c_str()), 0);
  }
}

// Fields and lines count the columns shown: an escape's every character, a UTF-8
// character as one. A shown name of 16 columns or more takes the fields it needs, as a
// long name does; one wider than a line stands alone on its line.
TEST_F(DirectoryListing, WideFieldsCountTheColumnsShown) {
  const auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  write_file("a\x1B\x1B\x1B.v10", "");                    // 17 columns shown: two fields
  write_file("b" + repeated("\xC3\xA9", 6) + ".v10", "");  // 11 columns in 17 bytes: one field
  write_file("c" + repeated("\xC3", 6) + ".v10", "");       // 29 columns: two fields, the line's last
  write_file("d" + repeated("\x07", 20) + ".v10", "");      // 85 columns: a line of its own
  write_file("e.v10", "");
  EXPECT_EQ(list("dir *.v10/w"),
            "a\\x1B\\x1B\\x1B.v10" + std::string(15, ' ') + "b" + repeated("\xC3\xA9", 6) + ".v10" +
                std::string(5, ' ') + "c" + repeated("\\xC3", 6) + ".v10\n" +
                "d" + repeated("\\x07", 20) + ".v10\n"
                "e.v10\n"
                "        5 file(s)              0 bytes\n");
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
