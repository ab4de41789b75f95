// The terminal given back exactly as it was found: the driver runs on a
// pseudo-terminal, raw (and drawing, for the terminal view), and is ended by a
// key or by each fatal signal; the modes afterwards must equal the modes before.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/pseudo_terminal.h"
#include "support/test_support.h"

extern char** environ;

namespace {

const std::string leave_sequence = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
const std::string enter_sequence = "\x1b[?1049h\x1b[?25l";

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct PtyRun : PseudoTerminal {
  // Starts the driver in the given mode on a new 80x24 pseudo-terminal, with a
  // signal ignored from the start if given, as a 24-bit colour xterm unless the
  // terminal's variables are given (NAME=value, or NAME alone to leave it unset).
  bool start(const char* mode, int ignored_signal = 0,
             const std::vector<std::string>& terminal = {"TERM=xterm-256color", "COLORTERM=truecolor"}) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "COLORTERM=", 10) != 0 && std::strncmp(*entry, "TERM=", 5) != 0) {
        environment.emplace_back(*entry);
      }
    }
    for (const std::string& variable : terminal) {
      if (variable.find('=') != std::string::npos) environment.push_back(variable);
    }
    return PseudoTerminal::start(
        {VIEW_DRIVER_BINARY, mode}, environment, size, "",
        [&] {
          if (ignored_signal != 0) signal(ignored_signal, SIG_IGN);
        },
        true);
  }

  bool raw_now() {
    termios now{};
    return tcgetattr(master, &now) == 0 && (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
  }
};

struct EndCase {
  const char* mode;
  int signal_number;  // 0: end by a key
  char key;
};

// Every signal whose default action ends the process, in both modes, and the keys that end a run.
std::vector<EndCase> end_cases() {
  std::vector<EndCase> cases;
  for (const char* mode : {"raw", "terminal"}) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR, SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                             SIGTRAP, SIGSYS}) {
      cases.push_back({mode, number, 0});
    }
    cases.push_back({mode, 0, 'q'});
  }
  // Ctrl+C typed in raw mode is a byte like any other, not a signal.
  cases.push_back({"terminal", 0, '\x03'});
  return cases;
}

// A key ends the run, which leaves the terminal's modes as they were.
void ends_on_a_key_with_the_modes_back(PtyRun& run) {
  ASSERT_EQ(write(run.master, "q", 1), 1);
  EXPECT_EQ(run.finish(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(run.master, &after), 0);
  EXPECT_TRUE(same_modes(run.before, after));
}

// Raw, and for the terminal view at least one whole refresh on screen, so
// that what ends it comes while it is drawing.
bool wait_until_drawing(PtyRun& run, bool drawing) {
  return run.read_until(
      [&] { return run.raw_now() && (!drawing || run.output.find("\x1b[?2026l") != std::string::npos); }, 10000);
}

TEST(TerminalGivenBack, AfterAKeyAndAfterEachSignalThatEndsTheProcess) {
  for (const EndCase& c : end_cases()) {
    SCOPED_TRACE(testing::Message() << c.mode << (c.signal_number != 0 ? " signal " : " key ")
                                    << (c.signal_number != 0 ? c.signal_number : c.key));
    PtyRun run;
    ASSERT_TRUE(run.start(c.mode));
    const bool drawing = std::strcmp(c.mode, "terminal") == 0;
    ASSERT_TRUE(wait_until_drawing(run, drawing)) << run.output.size() << " bytes read";
    if (c.signal_number != 0) {
      kill(run.child, c.signal_number);
    } else {
      ASSERT_EQ(write(run.master, &c.key, 1), 1);
    }
    const int status = run.finish();
    EXPECT_EQ(status, c.signal_number != 0 ? 128 + c.signal_number : 0);
    termios after{};
    ASSERT_EQ(tcgetattr(run.master, &after), 0);
    EXPECT_TRUE(same_modes(run.before, after));
    if (drawing) {
      EXPECT_EQ(run.output.rfind(enter_sequence, 0), 0u);
      // Nothing is drawn after the terminal is given back.
      ASSERT_GE(run.output.size(), leave_sequence.size());
      EXPECT_EQ(run.output.substr(run.output.size() - leave_sequence.size()), leave_sequence);
      EXPECT_NE(run.output.find("\x1b[38;2;"), std::string::npos) << "24-bit colour expected";
    } else {
      EXPECT_EQ(run.output, "");
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_address_sanitizer = true;
#else
constexpr bool under_address_sanitizer = false;
#endif
#else
constexpr bool under_address_sanitizer = false;
#endif

// A real fault, not a sent signal: the terminal is given back, then the fault
// goes on to the sanitizer's report where there is one, else to the default action.
TEST(TerminalGivenBack, AfterARealMemoryFault) {
  PtyRun run;
  ASSERT_TRUE(run.start("terminal"));
  ASSERT_TRUE(wait_until_drawing(run, true));
  ASSERT_EQ(write(run.master, "F", 1), 1);
  const int status = run.finish();
  termios after{};
  ASSERT_EQ(tcgetattr(run.master, &after), 0);
  EXPECT_TRUE(same_modes(run.before, after));
  const size_t left = run.output.rfind(leave_sequence);
  ASSERT_NE(left, std::string::npos);
  if (under_address_sanitizer) {
    EXPECT_NE(status, 0);
    EXPECT_NE(run.output.find("AddressSanitizer: SEGV", left), std::string::npos) << run.output.substr(left);
  } else {
    EXPECT_EQ(status, 128 + SIGSEGV);
    EXPECT_EQ(left + leave_sequence.size(), run.output.size());
  }
}

// A signal ignored from the start (nohup, a shell's background job) stays ignored.
TEST(TerminalGivenBack, ASignalIgnoredFromTheStartStaysIgnored) {
  for (const int number : {SIGHUP, SIGUSR1, SIGXFSZ}) {
    SCOPED_TRACE(number);
    PtyRun run;
    ASSERT_TRUE(run.start("raw", number));
    ASSERT_TRUE(wait_until_drawing(run, false));
    kill(run.child, number);
    run.read_until([] { return false; }, 200);
    EXPECT_TRUE(run.raw_now());
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(run.finish(), 0);
  }
}

// The first byte of an arrow or function key ends the run; the rest of its
// sequence is discarded with the raw modes, not left for the shell.
TEST(TerminalGivenBack, TheRestOfAKeysSequenceIsDiscarded) {
  for (const std::string key : {"\x1b[A", "\x1b[15~", "\x1bOP"}) {
    SCOPED_TRACE(key.substr(1));
    PtyRun run;
    ASSERT_TRUE(run.start("raw"));
    ASSERT_TRUE(wait_until_drawing(run, false));
    ASSERT_EQ(write(run.master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.unread_input(), 0);
  }
}

TEST(TerminalView, RedrawsEverythingAtTheNewSizeWhenTheTerminalIsResized) {
  PtyRun run;
  ASSERT_TRUE(run.start("terminal"));
  ASSERT_TRUE(run.read_until([&] { return run.output.find("\x1b[?2026l") != std::string::npos; }, 10000));
  // At 80x24 the picture is 64x24 cells from column 9.
  EXPECT_NE(run.output.find("\x1b[2J\x1b[1;9H"), std::string::npos);
  const size_t before_resize = run.output.size();
  winsize size{};
  size.ws_col = 120;
  size.ws_row = 40;
  ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &size), 0);
  // At 120x40, 107x40 cells from column 7.
  const std::string redraw = "\x1b[2J\x1b[1;7H";
  EXPECT_TRUE(run.read_until([&] { return run.output.find(redraw, before_resize) != std::string::npos; }, 10000));
  ASSERT_EQ(write(run.master, "q", 1), 1);
  EXPECT_EQ(run.finish(), 0);
}

// The driver is its terminal's session leader, so its process group is
// orphaned and the kernel discards a SIGTSTP it re-raises: nothing stops the
// run, so it keeps the terminal raw and goes on drawing, and a key still ends it.
TEST(TerminalJobControl, AStopInAnOrphanedProcessGroupKeepsTheTerminal) {
  PtyRun run;
  ASSERT_TRUE(run.start("terminal"));
  ASSERT_TRUE(wait_until_drawing(run, true));
  kill(run.child, SIGTSTP);
  run.read_until([] { return false; }, 300);
  int status = 0;
  EXPECT_EQ(waitpid(run.child, &status, WNOHANG | WUNTRACED), 0) << "stopped or gone";
  EXPECT_TRUE(run.raw_now());
  const size_t after_stop = run.output.size();
  EXPECT_TRUE(run.read_until([&] { return run.output.find("\x1b[?2026l", after_stop) != std::string::npos; }, 5000))
      << "no picture after the stop";
  EXPECT_TRUE(run.raw_now());
  ends_on_a_key_with_the_modes_back(run);
}

// A terminal that TERM does not describe, or describes as dumb, gets no
// picture: the view says why and writes nothing to it.
TEST(TerminalView, DoesNotStartWhereTermGivesNoWayToDraw) {
  const struct {
    std::vector<std::string> terminal;
    const char* reason;
  } cases[] = {
      {{"TERM=dumb", "COLORTERM=truecolor"}, "TERM=dumb, "},
      {{"TERM", "COLORTERM=truecolor"}, "TERM is not set"},
      {{"TERM=", "COLORTERM"}, "TERM is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal[0]);
    PtyRun run;
    ASSERT_TRUE(run.start("terminal", 0, c.terminal));
    EXPECT_EQ(run.finish(), 1);
    EXPECT_NE(run.output.find("view_driver: " + std::string(c.reason)), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  }
}

// A view that cannot start says why, and nothing is left changed.
TEST(ViewBegin, FailsWithAReasonWhereItCannotShow) {
  const struct {
    const char* mode;
    std::vector<std::pair<std::string, std::string>> env;
    const char* reason;
  } cases[] = {
      {"terminal", {}, "standard output is not a terminal"},
      // No display: X11 alone, so that no other video system takes the screen.
      {"window", {{"SDL_VIDEODRIVER", "x11"}}, "no desktop display is set (DISPLAY and WAYLAND_DISPLAY are empty)"},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.env = c.env;
    options.timeout_seconds = 30;
    const RunResult result = run_program({VIEW_DRIVER_BINARY, c.mode}, options);
    EXPECT_EQ(result.exit_status, 1) << c.mode;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.mode << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.mode;
  }
}

// printf 'torus.v10\n' | lorquith: the name comes down the pipe, the keys from
// the controlling terminal, read raw, until one is typed there.
TEST(KeysFromTheTerminal, AfterANameFromAPipeTheRunWaitsForAKeyOnTheTerminal) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  int name_pipe[2];
  ASSERT_EQ(pipe(name_pipe), 0);
  PtyRun run;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 24;
  ASSERT_TRUE(run.PseudoTerminal::start({LORQUITH_BINARY}, clean_environment({{"LORQUITH_DISPLAY", "terminal"}, {"TERM", "xterm-256color"}}),
                                        size, folder, [&] {
                                          dup2(name_pipe[0], STDIN_FILENO);
                                          close(name_pipe[0]);
                                          close(name_pipe[1]);
                                        }));
  close(name_pipe[0]);
  ASSERT_EQ(write(name_pipe[1], "torus.v10\n", 10), 10);
  close(name_pipe[1]);
  // The picture in the terminal, and after the second of the fade-in still there.
  EXPECT_TRUE(run.read_until([&] { return run.raw_now() && run.output.find(enter_sequence) != std::string::npos; },
                             10000));
  run.read_until([] { return false; }, 2500);
  ASSERT_EQ(waitpid(run.child, nullptr, WNOHANG), 0) << "ended without a key";
  EXPECT_TRUE(run.raw_now());
  ends_on_a_key_with_the_modes_back(run);
}

}  // namespace
