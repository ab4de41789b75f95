// The viewer as a user runs it: the banner, the listing, the prompt, the messages, the exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_demo.h"
#include "scene/scene.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

// Runs the built viewer with chosen input, settings and folder, and compares its exit status,
// console text and recorded frames with exact values. The fixture gives each test a new folder
// holding one tetrahedron, and a test adds its own files there before it starts the viewer.
// Expected output is joined in the order the program writes it: banner, listing, prompt, then a
// message or nothing. The last test starts no program; it calls advance_angles in the test process
// and reads the shared angles directly.
const std::string banner = "Lorquith 2\nby Wren Halloway of the Lorquith crew, 2026\n";
const std::string prompt = "\nEnter the filename (filename.v10): ";
const std::string open_failure = "\n\nCannot open .V10 object file.\n";
// 34 two-byte words: the vertex count, 12 coordinates, the face count, then five words for each of
// the four faces (3, three vertex numbers from 0, and a closing 0). That makes the 68 bytes
// listing() expects, so a change here must be carried over there.
const std::string tetrahedron_bytes =
    v10_bytes({4, 100, 100, 100, 100, -100, -100, -100, 100, -100, -100, -100, 100, 4, 3, 0, 1,
               2, 0,   3,   0,   2,   3,    0,    3,    0,   3,    1,    0,    3,   1, 3, 2, 0});

// A folder holding one object file, so the listing is known to the byte.
class ViewerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = make_temp_directory();
    write_file(folder + "/tetra.v10", tetrahedron_bytes);
  }

  // The arguments are taken by value because the program's path is inserted in front of them. The
  // scripted key after three frames ends the run, so the input needs to hold only the name.
  RunResult run(const std::string& input, std::vector<std::string> arguments = {}) {
    RunOptions options;
    options.stdin_bytes = input;
    options.working_directory = folder;
    options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", "3"}};
    arguments.insert(arguments.begin(), LORQUITH_BINARY);
    return run_program(arguments, options);
  }

  // Exact for the folder as SetUp leaves it, padding included. Tests that add files whose names
  // end in .v10 compare only what follows the prompt.
  std::string listing() const { return "tetra.v10\n        1 file(s)             68 bytes\n"; }

  std::string folder;
};

TEST_F(ViewerRun, ShowsBannerListingAndPromptThenEndsWithStatusZero) {
  const RunResult result = run("tetra.v10\n");
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, banner + listing() + prompt);
  EXPECT_EQ(result.err, "");
}

TEST_F(ViewerRun, ArgumentsAreIgnored) {
  const RunResult plain = run("tetra.v10\n");
  const RunResult with_arguments = run("tetra.v10\n", {"--help", "other.v10", "-x"});
  EXPECT_EQ(with_arguments.exit_status, 0);
  EXPECT_EQ(with_arguments.out, plain.out);
}

// The input carries its own line break, since some cases depend on having none. after_prompt is
// everything the program prints after the prompt, not just a part of it.
struct FailureCase {
  const char* name;
  std::string input;
  std::string after_prompt;
};

TEST_F(ViewerRun, NamesThatCannotBeOpenedGetTheMessageAndTheRunGoesOn) {
  const std::string long_name(80, 'a');
  write_file(folder + "/" + long_name, tetrahedron_bytes);  // 80 characters: one too many to be read
  // The full output is compared, listing included, so these cases also show that the 80-character
  // file, which has no .v10 ending, is not listed or counted.
  const FailureCase cases[] = {
      {"missing file", "missing.v10\n", open_failure},
      {"empty line", "\n", open_failure},
      {"end of input before a name", "", open_failure},
      {"case is kept", "TETRA.V10\n", open_failure},
      {"blanks are kept", " tetra.v10\n", open_failure},
      {"line longer than 79 characters", long_name + "\n", open_failure},
      {"a directory", ".\n", "\n\nCannot load .V10 object file .: it is a folder.\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(c.input);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, banner + listing() + prompt + c.after_prompt);
  }
}

TEST_F(ViewerRun, SeventyNineCharacterNameIsRead) {
  // The longest name that is read whole. It has no .v10 ending and still opens: the output stops
  // at the prompt, with no message after it.
  const std::string name(79, 'b');
  write_file(folder + "/" + name, tetrahedron_bytes);
  const RunResult result = run(name + "\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out.substr(result.out.size() - prompt.size()), prompt);
}

TEST_F(ViewerRun, NameWithoutLineBreakAtEndOfInputIsStillAName) {
  const RunResult result = run("tetra.v10");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, banner + listing() + prompt);
}

TEST_F(ViewerRun, RefusedFilesSayWhichAndWhy) {
  // The two counts and the coordinates fill 28 bytes, so byte 30 falls just after the first face's
  // leading 3. Its other four words are missing, hence the 8 bytes in the message.
  write_file(folder + "/short.v10", tetrahedron_bytes.substr(0, 30));
  // The file is only the two-byte count, yet the message is about the limit: the count is refused
  // before the absent vertices are missed.
  write_file(folder + "/big.v10", v10_bytes({601}));
  // With zero vertices the face count would start at byte 2, exactly where the file ends.
  write_file(folder + "/esc\x1b[2J.v10", v10_bytes({0}));
  // The length is given because the text holds zero bytes; without it the string would stop at the
  // first one, after 8 bytes.
  write_file(folder + "/pic.v10", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write_file(folder + "/house.obj", read_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj"));
  write_file(folder + "/many.v10", v10_bytes({20617}));
  const FailureCase cases[] = {
      {"cut short", "short.v10\n",
       "\n\nCannot load .V10 object file short.v10: it ends at byte 30, inside face 0 of 4; at least 8 more bytes are "
       "needed.\n"},
      {"too many vertices", "big.v10\n",
       "\n\nCannot load .V10 object file big.v10: it has 601 vertices, more than the 600 that fit.\n"},
      {"control characters in the name are shown escaped", "esc\x1b[2J.v10\n",
       "\n\nCannot load .V10 object file esc\\x1B[2J.v10: it ends at byte 2, inside the face count; at least 2 more "
       "bytes are needed.\n"},
      {"a picture is named as one", "pic.v10\n",
       "\n\nCannot load .V10 object file pic.v10: it is a PNG picture, not an object file.\n"},
      {"a mesh is named as one, with the way to convert it", "house.obj\n",
       "\n\nCannot load .V10 object file house.obj: it is an OBJ mesh: v10 convert makes an object file of it.\n"},
      {"bytes of no known kind keep the count's reason", "many.v10\n",
       "\n\nCannot load .V10 object file many.v10: it has 20617 vertices, more than the 600 that fit.\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run(c.input);
    EXPECT_EQ(result.exit_status, 0);
    const std::string out = result.out;
    const size_t at = out.find(prompt);
    // Must stop the test here: with no prompt found, the position added to below would be npos and
    // wrap round.
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(out.substr(at + prompt.size()), c.after_prompt);
  }
}

TEST_F(ViewerRun, EndsByItselfWithNoSourceOfKeys) {
  RunOptions options;
  options.stdin_bytes = "tetra.v10\n";
  options.working_directory = folder;
  options.env = {{"LORQUITH_DISPLAY", "none"}};
  options.timeout_seconds = 30;
  const RunResult result = run_program({LORQUITH_BINARY}, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);

  // Everything else in the options stays as it was, but with standard input closed the name never
  // arrives, so the run ends like one whose input is empty.
  options.close_stdin = true;
  const RunResult closed = run_program({LORQUITH_BINARY}, options);
  EXPECT_FALSE(closed.timed_out);
  EXPECT_EQ(closed.exit_status, 0);
  EXPECT_EQ(closed.out, banner + listing() + prompt + open_failure);
}

// Every refusal of the table every host's reader is tested with, as the program says it.
TEST_F(ViewerRun, BadSettingsAreRefusedBeforeTheBanner) {
  for (const std::vector<std::string>& row :
       read_case_table(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/settings_cases.tsv")) {
    const std::string& message = row.at(3);
    // A row with an empty message has no refusal to check. Columns 0 and 1 are the setting's name
    // and value.
    if (message.empty()) continue;
    SCOPED_TRACE(message.substr(0, 300));
    RunOptions options;
    options.stdin_bytes = "tetra.v10\n";
    options.working_directory = folder;
    options.env = {{row[0], row[1]}};
    const RunResult result = run_program({LORQUITH_BINARY}, options);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message + "\n");
  }
}

// How many frames a run draws, counted by the PNG recording: frame 0 and one per loop step.
struct KeyCase {
  const char* name;
  std::string input;
  const char* frames_setting;  // nullptr: no scripted key
  size_t frames_drawn;
};

TEST_F(ViewerRun, TheKeyTestComesAfterEveryLoopFrame) {
  // Frame 0 comes before the loop, and each step draws before it tests for a key. A script of 3
  // thus gives 1 + 3 = 4 pictures, while a script of 0 still gives 1 + 1 = 2. In the long name
  // case, leftover characters taken as keys would end the run at 2 instead of 5.
  const KeyCase cases[] = {
      {"a key already waiting draws one loop frame", "tetra.v10\nx", nullptr, 2},
      {"two waiting keys: the run still ends after one", "tetra.v10\nxy", nullptr, 2},
      {"scripted key after three frames", "tetra.v10\n", "3", 4},
      {"scripted key after no frames still draws one", "tetra.v10\n", "0", 2},
      {"the rest of a long name line is not a key", std::string(90, 'n') + "\n", "4", 5},
      {"no source of keys: ends after one loop frame", "tetra.v10\n", nullptr, 2},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so pictures of an earlier case are not counted again.
    const std::string frames_folder = make_temp_directory() + "/frames";
    RunOptions options;
    options.stdin_bytes = c.input;
    options.working_directory = folder;
    options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_RECORD", frames_folder}};
    if (c.frames_setting != nullptr) options.env.emplace_back("LORQUITH_FRAMES", c.frames_setting);
    const RunResult result = run_program({LORQUITH_BINARY}, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder_entries(frames_folder).size(), c.frames_drawn);
  }
}

TEST(FrameLoopAngles, StepAndFallBackToZeroOnAFullTurn) {
  angle_x = angle_y = angle_z = 0;
  std::vector<int32_t> seen_x, seen_y, seen_z;
  // x repeats after 256 steps, y after 171 and z after 128, so all three are back at 0 together
  // after 256 * 171 steps. The loop covers that twice.
  for (int frame = 0; frame < 2 * 256 * 171; ++frame) {
    advance_angles();
    // The plain reference: each angle adds its step and drops to 0 once it would reach 1024.
    static int32_t x = 0, y = 0, z = 0;
    // The excess is dropped, not carried over: y goes from 1020 to 0, although 1020 + 6 is 1026.
    // Masking with 1023 would give 2.
    x = x + 4 >= 1024 ? 0 : x + 4;
    y = y + 6 >= 1024 ? 0 : y + 6;
    z = z + 8 >= 1024 ? 0 : z + 8;
    ASSERT_EQ(angle_x, x);
    ASSERT_EQ(angle_y, y);
    ASSERT_EQ(angle_z, z);
    // The first steps are also held against written-out numbers, which do not depend on the
    // reference above.
    if (frame < 3) {
      seen_x.push_back(angle_x);
      seen_y.push_back(angle_y);
      seen_z.push_back(angle_z);
    }
  }
  EXPECT_EQ(seen_x, (std::vector<int32_t>{4, 8, 12}));
  EXPECT_EQ(seen_y, (std::vector<int32_t>{6, 12, 18}));
  EXPECT_EQ(seen_z, (std::vector<int32_t>{8, 16, 24}));

  struct Turn {
    int32_t* angle;
    int32_t from;
    std::vector<int32_t> next;
  };
  // Each start lies two steps before the fall to 0, so the three results show the last value, the
  // 0 and the first step after it.
  const Turn turns[] = {{&angle_x, 1016, {1020, 0, 4}}, {&angle_y, 1014, {1020, 0, 6}}, {&angle_z, 1008, {1016, 0, 8}}};
  for (const Turn& turn : turns) {
    angle_x = angle_y = angle_z = 0;
    *turn.angle = turn.from;
    std::vector<int32_t> got;
    for (int i = 0; i < 3; ++i) {
      advance_angles();
      got.push_back(*turn.angle);
    }
    EXPECT_EQ(got, turn.next);
  }
}

}  // namespace
