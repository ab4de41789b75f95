// What v10 says while it works: on a terminal, the stage and how far it has come on
// one line rewritten in place and erased before anything else; on a file or a pipe,
// nothing more than before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pseudo_terminal.h"
#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

const std::string erase = "\r\x1b[K";

// A bumpy grid of 2 x (n - 1)^2 triangles: long enough to convert that the line shows.
void write_grid_obj(const std::string& path, int n) {
  std::ofstream out(path);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out << "v " << i << " " << ((i * 7 + j * 13) % 5) << " " << j << "\n";
  }
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
      out << "f " << a << " " << c << " " << b << "\nf " << b << " " << c << " " << d << "\n";
    }
  }
}

struct Talked {
  std::vector<std::string> lines;  // each progress line as drawn
  std::string rest;                // everything else, CR LF read as LF
};

// Splits a terminal's output into the progress lines and the rest.
Talked split_talk(const std::string& output) {
  Talked talked;
  size_t at = 0;
  while (at <= output.size()) {
    const size_t next = output.find(erase, at);
    std::string piece = output.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // A progress line runs up to the next erase; nothing follows it on its line.
    if (piece.rfind("v10: ", 0) == 0 && piece.find("...") != std::string::npos && piece.find('\n') == std::string::npos &&
        piece.size() > 3 && piece.compare(piece.size() - 3, 3, " s)") == 0) {
      talked.lines.push_back(piece);
    } else {
      talked.rest += piece;
    }
    if (next == std::string::npos) break;
    at = next + erase.size();
  }
  std::string plain;
  for (size_t i = 0; i < talked.rest.size(); ++i) {
    if (!(talked.rest[i] == '\r' && i + 1 < talked.rest.size() && talked.rest[i + 1] == '\n')) plain += talked.rest[i];
  }
  talked.rest = plain;
  return talked;
}

struct OnTerminal {
  int status;
  std::string output;
};

OnTerminal run_on_terminal(const std::vector<std::string>& arguments, const std::string& folder,
                           unsigned short columns = 120) {
  PseudoTerminal terminal;
  std::vector<std::string> command{V10_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  EXPECT_TRUE(terminal.start(command, clean_environment({}), winsize{40, columns, 0, 0}, folder));
  const int status = terminal.finish();
  return {status, terminal.output};
}

class V10Talk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(make_temp_directory());
    write_grid_obj(*folder_ + "/grid.obj", 110);
    ASSERT_EQ(run_v10({"make", "sphere", "ball.v10"}, *folder_).exit_status, 0);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  static std::string* folder_;
};
std::string* V10Talk::folder_ = nullptr;

struct TalkCase {
  const char* name;
  std::vector<std::string> arguments;  // the output last
  const char* stage;                   // a stage the line must show
};

const TalkCase talk_cases[] = {
    {"convert", {"convert", "grid.obj", "grid.v10"}, "v10: finding its parts and simplifying 23762 triangles..."},
    {"render", {"render", "ball.v10", "--frames", "1000", "--aspect", "4:3", "--scale", "2", "--gif", "ball.gif"},
     "v10: drawing 1000 frames of 3200x2400 for ball.gif..."},
};

TEST_F(V10Talk, ATerminalSeesEachStageOnOneLineThatIsErasedBeforeAnythingElse) {
  for (const TalkCase& c : talk_cases) {
    SCOPED_TRACE(c.name);
    const RunResult piped = run_v10(c.arguments, *folder_);
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    const OnTerminal shown = run_on_terminal(c.arguments, *folder_);
    EXPECT_EQ(shown.status, 0);
    const Talked talked = split_talk(shown.output);
    ASSERT_FALSE(talked.lines.empty()) << shown.output;
    bool stage_seen = false;
    for (const auto& line : talked.lines) stage_seen = stage_seen || line.rfind(c.stage, 0) == 0;
    EXPECT_TRUE(stage_seen) << shown.output;
    // What is left is what a pipe gets, line for line, with no control sequence in it:
    // every progress line was erased before a report line was written.
    EXPECT_EQ(talked.rest, piped.out);
    EXPECT_EQ(talked.rest.find('\x1b'), std::string::npos);
    // The last thing written is the report, not a line left behind.
    EXPECT_NE(shown.output.substr(shown.output.size() - 2), " s)");
  }
  // The convert line says which count is which.
  const RunResult piped = run_v10({"convert", "grid.obj", "grid.v10"}, *folder_);
  EXPECT_EQ(piped.out.substr(0, piped.out.find('\n')),
            "grid.obj: read 23762 faces with 71286 corners at 12100 distinct positions, from 1 mesh");
}

// A line that wrapped could not be erased in place: on a narrow terminal the stage is
// cut, and how far it has come is kept.
TEST_F(V10Talk, TheLineFitsANarrowTerminal) {
  const OnTerminal shown = run_on_terminal({"convert", "grid.obj", "narrow.v10"}, *folder_, 40);
  EXPECT_EQ(shown.status, 0);
  const Talked talked = split_talk(shown.output);
  ASSERT_FALSE(talked.lines.empty()) << shown.output;
  for (const auto& line : talked.lines) {
    EXPECT_LT(line.size(), 40u) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;  // then the share done, if known, and the time
  }
}

TEST_F(V10Talk, NothingIsDrawnOnAPipeAFileOrWithQuiet) {
  for (const TalkCase& c : talk_cases) {
    SCOPED_TRACE(c.name);
    const RunResult piped = run_v10(c.arguments, *folder_);
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ((piped.out + piped.err).find('\x1b'), std::string::npos);

    // Quiet on a terminal: not a byte.
    std::vector<std::string> quiet = c.arguments;
    quiet.insert(quiet.begin() + 1, "-q");
    const OnTerminal shown = run_on_terminal(quiet, *folder_);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output, "");

    // Standard error a terminal, standard output a file: the line on the terminal, the file clean.
    std::vector<std::string> to_file{"/bin/sh", "-c", "exec \"$0\" \"$@\" > report.txt", V10_BINARY};
    to_file.insert(to_file.end(), c.arguments.begin(), c.arguments.end());
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.start(to_file, clean_environment({}), winsize{40, 120, 0, 0}, *folder_));
    EXPECT_EQ(terminal.finish(), 0);
    EXPECT_FALSE(split_talk(terminal.output).lines.empty()) << terminal.output;
    EXPECT_EQ(split_talk(terminal.output).rest, "");
    EXPECT_EQ(read_file(*folder_ + "/report.txt"), piped.out);
  }
}

}  // namespace

#endif
