// Whole runs of the viewer in a real terminal: a tmux server of the test's
// own runs a small script that saves `stty -g`, runs the viewer as a user
// would, and saves `stty -g` and the exit status after it. The file name is
// typed into the dialogue; the picture is read back with capture-pane; the run
// is ended by a key, by a signal, by hanging up the terminal. Skipped where
// tmux is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/live_session.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

using live::wait_until;

// The shell quoting of a path the test made (no single quotes in it).
std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct ScriptSettings {
  std::vector<std::string> exports;  // NAME=value, for the viewer
  std::string before_run;            // shell lines run first
  std::string redirect;              // after the viewer's command, e.g. "2>&1"
  std::string pipe;                  // what the viewer's output goes through, e.g. "| head -c 1"
  std::string after_run;             // shell lines run once "after" is saved
  bool keep_output = false;          // the bytes written to the pane kept in "output"
};

// What the script leaves: "before", "after" (stty -g), "viewer.pid", and
// "status" last of all; then it waits, so the pane lives on to be looked at.
std::string script(const ScriptSettings& settings) {
  std::string text = "ulimit -c 0\n";
  text += "unset DISPLAY WAYLAND_DISPLAY COLORTERM LORQUITH_DISPLAY LORQUITH_RECORD LORQUITH_FRAMES LORQUITH_PACE\n";
  text += settings.before_run;
  for (const std::string& assignment : settings.exports) text += "export " + assignment + "\n";
  text += "stty -g > before\n";
  text += "{ sh -c 'echo $$ > viewer.pid; exec \"$0\"' " + quoted(LORQUITH_BINARY) + " " + settings.redirect +
          "; echo $? > status.partial; } " + settings.pipe + "\n";
  text += "stty -g > after\n";
  text += settings.after_run;
  text += "mv status.partial status\n";
  text += "read finished\n";
  return text;
}

// The distinct SGR colour sequences of one kind ("38;2;" or "38;5;") in a capture.
std::set<std::string> colours_of_kind(const std::string& capture, const std::string& kind) {
  std::set<std::string> found;
  for (size_t at = capture.find(kind); at != std::string::npos; at = capture.find(kind, at + 1)) {
    found.insert(capture.substr(at, capture.find('m', at) - at));
  }
  return found;
}

class TerminalRun {
 public:
  enum class Prompt { on_the_terminal, in_the_pipe };

  // Starts the script and types the file name once the prompt shows (or,
  // where the prompt goes down a pipe, once the viewer is running).
  bool start(const ScriptSettings& settings, std::string& why, Prompt prompt = Prompt::on_the_terminal,
             const std::string& name = "torus.v10") {
    folder_ = make_temp_directory();
    write_file(folder_ + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
    write_file(folder_ + "/run.sh", script(settings));
    if (!tmux_.start(folder_, folder_ + "/run.sh", why)) return false;
    if (settings.keep_output) tmux_.command({"pipe-pane", "-t", "run", "cat > " + quoted(folder_ + "/output")});
    const bool prompted = prompt == Prompt::on_the_terminal
                              ? wait_until([&] { return tmux_.capture(false).find("Enter the filename") !=
                                                        std::string::npos; },
                                           20000)
                              : wait_until([&] { return viewer_pid() > 0; }, 20000);
    if (!prompted) {
      why = "no prompt: " + tmux_.capture(false);
      return false;
    }
    if (prompt == Prompt::in_the_pipe) live::pause_ms(300);
    if (name.empty()) return true;
    tmux_.type(name);
    tmux_.key("Enter");
    return true;
  }

  // Waits for the picture on the alternate screen, in at least a few colours of the kind.
  bool wait_for_picture(const std::string& kind) {
    return wait_until(
        [&] {
          return tmux_.format("#{alternate_on}") == "1\n" && colours_of_kind(tmux_.capture(true), kind).size() >= 4;
        },
        20000);
  }

  pid_t viewer_pid() {
    const std::string text = read_file(folder_ + "/viewer.pid");
    return text.find('\n') == std::string::npos ? -1 : std::stoi(text);
  }

  // The viewer's exit status as the shell saw it; -1 when the script did not get there.
  int wait_status() {
    if (!wait_until([&] { return live::file_exists(folder_ + "/status"); }, 20000)) return -1;
    return std::stoi(read_file(folder_ + "/status"));
  }

  bool modes_same() {
    const std::string before = read_file(folder_ + "/before");
    return !before.empty() && before == read_file(folder_ + "/after");
  }

  // The modes of the pane's terminal now, as seen from outside.
  bool pane_raw() {
    std::string path = tmux_.format("#{pane_tty}");
    if (!path.empty() && path.back() == '\n') path.pop_back();
    const int terminal = open(path.c_str(), O_RDONLY | O_NOCTTY);
    termios modes{};
    const bool read = terminal >= 0 && tcgetattr(terminal, &modes) == 0;
    if (terminal >= 0) close(terminal);
    return read && (modes.c_lflag & (ICANON | ECHO)) == 0;
  }

  live::Tmux& tmux() { return tmux_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  live::Tmux tmux_;
};

enum class Ending { key_q, key_ctrl_c, signal };

struct EndCase {
  const char* name;
  std::vector<std::string> exports;
  const char* colour_kind;
  Ending ending;
  int signal_number;
};

std::string case_name(const testing::TestParamInfo<EndCase>& info) { return info.param.name; }
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> truecolour_terminal = {"LORQUITH_DISPLAY=terminal", "COLORTERM=truecolor"};

const EndCase end_cases[] = {
    {"Key", truecolour_terminal, "38;2;", Ending::key_q, 0},
    // Ctrl+C in graphics mode is a key like any other.
    {"CtrlC", truecolour_terminal, "38;2;", Ending::key_ctrl_c, 0},
    {"AutoWithoutDisplay", {"COLORTERM=truecolor"}, "38;2;", Ending::key_q, 0},
    // A display that refuses the window: auto goes on to the terminal.
    {"AutoWithADeadDisplay", {"COLORTERM=truecolor", "DISPLAY=:1999"}, "38;2;", Ending::key_q, 0},
    {"Without24BitColour", {"LORQUITH_DISPLAY=terminal", "TERM=xterm-256color"}, "38;5;", Ending::key_q, 0},
    {"Sigint", truecolour_terminal, "38;2;", Ending::signal, SIGINT},
    {"Sigterm", truecolour_terminal, "38;2;", Ending::signal, SIGTERM},
    {"Sighup", truecolour_terminal, "38;2;", Ending::signal, SIGHUP},
    {"Sigquit", truecolour_terminal, "38;2;", Ending::signal, SIGQUIT},
};

class TerminalWholeRun : public testing::TestWithParam<EndCase> {};

TEST_P(TerminalWholeRun, ShowsThePictureAndGivesTheTerminalBack) {
  const EndCase& c = GetParam();
  TerminalRun run;
  std::string why;
  ScriptSettings settings;
  settings.exports = c.exports;
  if (!run.start(settings, why)) {
    if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  ASSERT_TRUE(run.wait_for_picture(c.colour_kind)) << run.tmux().capture(true).substr(0, 2000);
  if (std::string(c.colour_kind) == "38;5;") {
    EXPECT_TRUE(colours_of_kind(run.tmux().capture(true), "38;2;").empty()) << "no 24-bit colour promised";
  }
  switch (c.ending) {
    case Ending::key_q:
      run.tmux().type("q");
      break;
    case Ending::key_ctrl_c:
      run.tmux().key("C-c");
      break;
    case Ending::signal:
      ASSERT_GT(run.viewer_pid(), 0);
      kill(run.viewer_pid(), c.signal_number);
      break;
  }
  const int status = run.wait_status();
  EXPECT_EQ(status, c.ending == Ending::signal ? 128 + c.signal_number : 0);
  EXPECT_TRUE(run.modes_same()) << "stty -g before: " << read_file(run.folder() + "/before")
                                << "after: " << read_file(run.folder() + "/after");
  // The main screen back, the cursor shown, no picture left on it.
  EXPECT_EQ(run.tmux().format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  EXPECT_EQ(run.tmux().capture(false).find("\u2580"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalWholeRun, testing::ValuesIn(end_cases), case_name);

// Starts a run on a truecolour terminal with the settings and types the name;
// skipped where tmux is missing.
void start_truecolour_run(TerminalRun& run, ScriptSettings settings, const std::string& name = "torus.v10") {
  settings.exports.insert(settings.exports.begin(), truecolour_terminal.begin(), truecolour_terminal.end());
  std::string why;
  if (!run.start(settings, why, TerminalRun::Prompt::on_the_terminal, name)) {
    if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
}

// The same, with the default settings, until its picture shows.
void start_truecolour_picture(TerminalRun& run) {
  start_truecolour_run(run, {});
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(run.wait_for_picture("38;2;"));
}

TEST(TerminalHostFaults, ResizedTo1x1AndBackTheRunGoesOnAndRedraws) {
  TerminalRun run;
  start_truecolour_picture(run);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  run.tmux().command({"resize-window", "-t", "run", "-x", "1", "-y", "1"});
  EXPECT_EQ(run.tmux().format("#{window_width}x#{window_height}"), "1x1\n");
  // Several refreshes at that size.
  live::pause_ms(500);
  EXPECT_FALSE(live::process_gone(run.viewer_pid()));
  run.tmux().command({"resize-window", "-t", "run", "-x", "80", "-y", "24"});
  // Redrawn whole: at 80x24 the picture covers every row, 64 cells from column 9.
  const bool redrawn = wait_until(
      [&] {
        const std::string shown = run.tmux().capture(false);
        size_t rows_drawn = 0, start = 0;
        for (size_t end = shown.find('\n'); end != std::string::npos; start = end + 1, end = shown.find('\n', start)) {
          if (shown.compare(start, 8, std::string(8, ' ')) == 0 && shown.find("\u2580", start) == start + 8) {
            ++rows_drawn;
          }
        }
        return rows_drawn == 24;
      },
      10000);
  EXPECT_TRUE(redrawn) << run.tmux().capture(false);
  run.tmux().type("q");
  EXPECT_EQ(run.wait_status(), 0);
  EXPECT_TRUE(run.modes_same());
  EXPECT_EQ(run.tmux().format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST(TerminalHostFaults, HangingUpTheTerminalEndsTheViewer) {
  TerminalRun run;
  start_truecolour_picture(run);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  const pid_t viewer = run.viewer_pid();
  ASSERT_GT(viewer, 0);
  // Closing the pane hangs up its terminal: SIGHUP to everything on it.
  run.tmux().command({"kill-session", "-t", "run"});
  EXPECT_TRUE(wait_until([&] { return live::process_gone(viewer); }, 10000)) << "viewer still running";
}

// The disk fills up during a recording while the picture is in the terminal:
// the recording is removed, the run ends normally, and the message is on the
// terminal afterwards rather than lost with the alternate screen.
TEST(TerminalHostFaults, ADiskThatFillsUpDuringTheRunIsReportedAfterIt) {
  for (const std::string target : {"run.gif", "frames"}) {
    SCOPED_TRACE(target);
    TerminalRun run;
    std::string why;
    ScriptSettings settings;
    settings.exports = truecolour_terminal;
    settings.exports.push_back("LORQUITH_RECORD=" + target);
    // Files may grow to 1 KiB; beyond, a write fails as on a full disk.
    settings.before_run = "ulimit -f 2\ntrap '' XFSZ\n";
    if (!run.start(settings, why)) {
      if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
      FAIL() << why;
    }
    ASSERT_TRUE(run.wait_for_picture("38;2;"));
    run.tmux().type("q");
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_TRUE(run.modes_same());
    const std::string shown = run.tmux().capture(false);
    EXPECT_NE(shown.find("lorquith: cannot record to " + target + ": "), std::string::npos) << shown;
    EXPECT_EQ(folder_entries(run.folder()), (std::vector<std::string>{"after", "before", "run.sh", "status", "tmux.conf",
                                                                      "tmux.socket", "torus.v10", "viewer.pid"}));
  }
}

// The viewer's output through a pipe whose reader has gone, its keys from the
// terminal: the message about the missing window meets the broken pipe while
// the keys are read raw. The run must go on and give the terminal back.
TEST(TerminalHostFaults, ABrokenPipeOnTheOutputDoesNotLoseTheTerminal) {
  TerminalRun run;
  std::string why;
  ScriptSettings settings;
  settings.exports = {"LORQUITH_DISPLAY=window"};
  settings.redirect = "2>&1";
  // The reader takes the first byte of the banner and goes.
  settings.pipe = "| head -c 1 > /dev/null";
  if (!run.start(settings, why, TerminalRun::Prompt::in_the_pipe)) {
    if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // Time to reach the graphics mode and read keys raw.
  live::pause_ms(1500);
  run.tmux().type("q");
  EXPECT_EQ(run.wait_status(), 0);
  EXPECT_TRUE(run.modes_same()) << "stty -g before: " << read_file(run.folder() + "/before")
                                << "after: " << read_file(run.folder() + "/after");
}

// The window's display dies while the keys are read raw from the terminal:
// the run ends as after a close, says why, and gives the terminal back.
TEST(TerminalHostFaults, AWindowWhoseDisplayDiesGivesTheTerminalBack) {
  const std::string xdotool = live::find_program("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "needs xdotool";
  live::XServer server;
  LIVE_START_X_SERVER_OR_SKIP(server);
  TerminalRun run;
  std::string why;
  ScriptSettings settings;
  settings.exports = {"LORQUITH_DISPLAY=window", "DISPLAY=" + server.display()};
  settings.redirect = "2> err.txt";
  if (!run.start(settings, why)) {
    if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  RunOptions options;
  options.env = {{"DISPLAY", server.display()}};
  options.timeout_seconds = 20;
  ASSERT_EQ(run_program({xdotool, "search", "--sync", "--name", "^Lorquith$"}, options).exit_status, 0);
  live::pause_ms(500);
  kill(server.pid(), SIGTERM);
  EXPECT_EQ(run.wait_status(), 0);
  EXPECT_TRUE(run.modes_same()) << "stty -g before: " << read_file(run.folder() + "/before")
                                << "after: " << read_file(run.folder() + "/after");
  EXPECT_NE(read_file(run.folder() + "/err.txt").find("was lost; the window is gone"), std::string::npos)
      << read_file(run.folder() + "/err.txt");
}

// Ended by an arrow or a function key: the first byte is the key, and the
// rest of the key's sequence does not reach the shell (no "[A" after the run).
TEST(TerminalKeys, AnArrowOrFunctionKeyEndsTheRunAndLeavesNothingTyped) {
  for (const char* key : {"Up", "F5"}) {
    SCOPED_TRACE(key);
    TerminalRun run;
    ScriptSettings settings;
    // Whatever is waiting to be read, within half a second, into "rest".
    settings.after_run = "stty -icanon -echo min 0 time 5; dd bs=64 count=1 2>/dev/null > rest; stty \"$(cat after)\"\n";
    start_truecolour_run(run, settings);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(run.wait_for_picture("38;2;"));
    run.tmux().key(key);
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_TRUE(run.modes_same());
    EXPECT_EQ(read_file(run.folder() + "/rest"), "");
  }
}

// kill -TSTP under a shell with job control: the terminal is given back and
// the run stops (the shell sees it stopped); continued in front by fg, it takes
// the terminal again, draws the picture anew and runs on to its end.
TEST(TerminalJobControl, StoppedItGivesTheTerminalBackContinuedItTakesItAgain) {
  TerminalRun run;
  ScriptSettings settings;
  settings.before_run = "set -m\n";
  settings.after_run = "fg > /dev/null; echo $? > resumed\n";
  start_truecolour_run(run, settings);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(run.wait_for_picture("38;2;"));
  const pid_t viewer = run.viewer_pid();
  ASSERT_GT(viewer, 0);
  kill(viewer, SIGTSTP);
  ASSERT_TRUE(wait_until([&] { return live::file_exists(run.folder() + "/after"); }, 10000));
  EXPECT_EQ(read_file(run.folder() + "/status.partial"), std::to_string(128 + SIGTSTP) + "\n");
  EXPECT_TRUE(run.modes_same()) << "the modes given back while stopped";
  ASSERT_TRUE(run.wait_for_picture("38;2;")) << run.tmux().capture(false);
  EXPECT_TRUE(wait_until([&] { return run.pane_raw(); }, 5000));
  run.tmux().type("q");
  EXPECT_TRUE(wait_until([&] { return live::file_exists(run.folder() + "/status"); }, 20000));
  EXPECT_EQ(read_file(run.folder() + "/resumed"), "0\n");
  EXPECT_FALSE(run.pane_raw());
  EXPECT_EQ(run.tmux().format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// kill -TSTP where no shell has job control (sh running a script; the same
// for xterm -e, ssh -t): the process group is orphaned, the kernel discards
// the stop, and the run keeps the terminal and its picture instead of running
// on unseen.
TEST(TerminalJobControl, WithoutJobControlAStopKeepsTheTerminalAndThePicture) {
  TerminalRun run;
  start_truecolour_picture(run);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  const pid_t viewer = run.viewer_pid();
  ASSERT_GT(viewer, 0);
  kill(viewer, SIGTSTP);
  live::pause_ms(500);
  EXPECT_FALSE(live::process_gone(viewer));
  ASSERT_TRUE(run.wait_for_picture("38;2;")) << run.tmux().capture(false);
  EXPECT_TRUE(run.pane_raw());
  run.tmux().type("q");
  EXPECT_EQ(run.wait_status(), 0);
  EXPECT_TRUE(run.modes_same());
  EXPECT_EQ(run.tmux().format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// Stopped from outside under a shell with job control, continued in the
// background: the terminal is given back without a stop for SIGTTOU, so
// SIGTERM ends the run.
TEST(TerminalJobControl, ContinuedInTheBackgroundSigtermEndsIt) {
  TerminalRun run;
  ScriptSettings settings;
  settings.before_run = "set -m\n";
  start_truecolour_run(run, settings);
  if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(run.wait_for_picture("38;2;"));
  const pid_t viewer = run.viewer_pid();
  ASSERT_GT(viewer, 0);
  kill(viewer, SIGSTOP);
  // The shell sees the stop and takes the terminal back.
  EXPECT_EQ(run.wait_status(), 128 + SIGSTOP);
  kill(viewer, SIGCONT);
  EXPECT_TRUE(wait_until([&] { return run.tmux().format("#{alternate_on} #{cursor_flag}") == "0 1\n"; }, 10000));
  kill(viewer, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return live::process_gone(viewer); }, 10000)) << "still running after SIGTERM";
  EXPECT_FALSE(run.pane_raw());
}

// A file that is not loaded: the reason the dialogue gave was wiped with the
// text screen, so it is said again on standard error once the terminal is back.
TEST(TerminalLoadErrors, TheReasonIsRepeatedAfterTheRun) {
  const struct {
    const char* name;  // typed at the prompt; empty: Ctrl+D
    const char* said;
  } cases[] = {
      {"missing.v10", "lorquith: Cannot open .V10 object file."},
      {"", "lorquith: Cannot open .V10 object file."},
      {"cut.v10", "lorquith: Cannot load .V10 object file cut.v10: it ends at byte "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run;
    ScriptSettings settings;
    settings.before_run = "head -c 65 torus.v10 > cut.v10\n";
    start_truecolour_run(run, settings, c.name);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    if (*c.name == 0) run.tmux().key("C-d");
    ASSERT_TRUE(wait_until([&] { return run.tmux().format("#{alternate_on}") == "1\n"; }, 20000));
    run.tmux().type("q");
    EXPECT_EQ(run.wait_status(), 0);
    const std::string shown = run.tmux().capture(false);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
  }
}

// The parameters of every SGR sequence in raw terminal output.
std::set<std::string> sgr_parameters(const std::string& output) {
  std::set<std::string> found;
  for (size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 2)) {
    const size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    const std::string parameters = output.substr(at + 2, end - at - 2) + ";";
    for (size_t start = 0, next = parameters.find(';'); next != std::string::npos;
         start = next + 1, next = parameters.find(';', start)) {
      found.insert(parameters.substr(start, next - start));
    }
  }
  return found;
}

bool standard_colour_parameter(const std::string& parameter) {
  if (parameter.empty() || parameter.size() > 3) return false;
  const int value = std::stoi(parameter);
  return value == 0 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47) ||
         (value >= 90 && value <= 97) || (value >= 100 && value <= 107);
}

// TERM=linux and no COLORTERM: the picture in the 16 standard colours, with
// their own codes and no other colour sequence in what the viewer wrote.
TEST(TerminalColours, ALinuxConsoleGetsTheSixteenStandardColours) {
  TerminalRun run;
  std::string why;
  ScriptSettings settings;
  settings.exports = {"LORQUITH_DISPLAY=terminal", "TERM=linux"};
  settings.keep_output = true;
  if (!run.start(settings, why)) {
    if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
    FAIL() << why;
  }
  const std::string output_path = run.folder() + "/output";
  // Black, the background codes and at least a few shades of the object.
  EXPECT_TRUE(wait_until([&] { return sgr_parameters(read_file(output_path)).size() >= 6; }, 20000))
      << run.tmux().capture(true).substr(0, 2000);
  EXPECT_EQ(run.tmux().format("#{alternate_on}"), "1\n");
  EXPECT_NE(run.tmux().capture(false).find("\u2580"), std::string::npos);
  run.tmux().type("q");
  EXPECT_EQ(run.wait_status(), 0);
  EXPECT_TRUE(run.modes_same());
  const std::string output = read_file(output_path);
  EXPECT_NE(output.find("\x1b[0;40m\x1b[2J"), std::string::npos) << "cleared to black";
  for (const std::string& parameter : sgr_parameters(output)) {
    EXPECT_TRUE(standard_colour_parameter(parameter)) << "SGR parameter " << parameter;
  }
}

// A dumb terminal, or one TERM does not name, gets no picture: asked for by
// name the view says why in one line; either way the run goes on with none.
TEST(TerminalColours, ADumbTerminalGetsNoPictureAndTheRunGoesOn) {
  const std::string cannot_show = "lorquith: cannot show the picture in the terminal: ";
  const struct {
    const char* name;
    const char* before_run;
    std::vector<std::string> exports;
    std::string errors;
  } cases[] = {
      {"dumb, by name", "", {"TERM=dumb", "LORQUITH_DISPLAY=terminal", "COLORTERM=truecolor"},
       cannot_show + "TERM=dumb, a terminal with no colours and no cursor movement; showing nothing\n"},
      {"dumb, auto", "", {"TERM=dumb"}, ""},
      {"unset, by name", "unset TERM\n", {"LORQUITH_DISPLAY=terminal"},
       cannot_show + "TERM is not set, so nothing tells what the terminal can show; showing nothing\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRun run;
    std::string why;
    ScriptSettings settings;
    settings.before_run = c.before_run;
    settings.exports = c.exports;
    settings.exports.push_back("LORQUITH_FRAMES=30");
    settings.redirect = "2> errors";
    settings.keep_output = true;
    if (!run.start(settings, why)) {
      if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
      FAIL() << why;
    }
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_TRUE(run.modes_same());
    EXPECT_EQ(read_file(run.folder() + "/errors"), c.errors);
    const std::string output = read_file(run.folder() + "/output");
    EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    EXPECT_EQ(output.find("\u2580"), std::string::npos) << "no picture";
    EXPECT_EQ(output.find("\x1b["), std::string::npos) << "no escape sequences at all, not even to clear";
  }
}

}  // namespace
