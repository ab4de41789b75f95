// Whole runs of the viewer on a pseudo-terminal that plays a graphics
// terminal: it answers the probe with a real terminal's recorded answers (or
// not at all) and tells its size in pixels. The run must ask once, in one
// write, pick the protocol the answers allow (or the one asked for by name, or
// half blocks with a reason), keep the keys typed while it waited, place the
// picture anew on a resize, and give the terminal back after a key and after
// a fatal signal: CAN and ST, the kitty images deleted, the half-block view's
// leave sequence last.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "host/terminal/graphics/passthrough.h"
#include "host/terminal/graphics/terminal_probe.h"
#include "support/pseudo_terminal.h"
#include "support/test_support.h"

namespace {

const std::string half_block_leave = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
const std::string sixel_leave = "\x18\x1b\\" + half_block_leave;
const std::string kitty_leave =
    "\x18\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\" + half_block_leave;
const std::string sixel_start = "\x1bP0;1;0q";
const std::string kitty_start = "\x1b_Ga=T,f=100";
const std::string half_block_start = "\x1b[38;2;";

// The viewer on a pseudo-terminal of the given size, in a folder with the torus sample.
struct PseudoTerminalRun : PseudoTerminal {
  bool start(const std::vector<std::pair<std::string, std::string>>& settings, const winsize& size,
             const std::function<void()>& prepare = nullptr) {
    const std::string folder = make_temp_directory();
    write_file(folder + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
    std::vector<std::pair<std::string, std::string>> given = {{"LORQUITH_DISPLAY", "terminal"},
                                                              {"COLORTERM", "truecolor"}};
    given.insert(given.end(), settings.begin(), settings.end());
    return PseudoTerminal::start({LORQUITH_BINARY}, clean_environment(given), size, folder, prepare);
  }

  bool wait_for(const std::string& text, size_t from, int milliseconds) {
    return read_until([&] { return output.find(text, from) != std::string::npos; }, milliseconds);
  }

  // From now on the terminal answers the primary attributes asked after each picture.
  void answer_pictures() {
    asked_to = output.find(terminal_probe_query());
    asked_to = asked_to == std::string::npos ? output.size() : asked_to + terminal_probe_query().size();
    after_read = [this] {
      for (size_t at = output.find("\x1b[c", asked_to); at != std::string::npos; at = output.find("\x1b[c", asked_to)) {
        type("\x1b[?62;4c");
        asked_to = at + 3;
      }
    };
  }
  size_t asked_to = 0;

  // Up to the probe: the file name typed, the query read in one piece.
  bool start_probed(const std::vector<std::pair<std::string, std::string>>& settings, const winsize& size) {
    return start(settings, size) && wait_for("Enter the filename", 0, 10000) && type("torus.v10\n") &&
           wait_for(terminal_probe_query(), 0, 10000);
  }
};

winsize terminal_size(unsigned short columns, unsigned short rows, unsigned short width, unsigned short height) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  size.ws_xpixel = width;
  size.ws_ypixel = height;
  return size;
}

std::string recorded_answer(const std::string& name) {
  return read_file(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/" + name + ".answer");
}

struct PixelCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;
  const char* answer;  // recorded answers to send back, nullptr: none
  winsize size;
  bool probed;                // the query is written
  std::string picture_start;  // how each refresh's picture begins
  std::string raster;         // for sixel, its size as the picture states it
  std::string leave;
  const char* reason;  // a part of the one line on standard error, nullptr: nothing there
  int signal_number;   // 0: ended by a key
};

std::ostream& operator<<(std::ostream& out, const PixelCase& c) { return out << c.name; }

const PixelCase pixel_cases[] = {
    // 120x40 cells of 6x13 pixels: k = 2, 640x400.
    {"SixelWhereXtermAsVt340Answers", {}, "xterm-vt340", terminal_size(120, 40, 724, 524), true, sixel_start,
     "\"1;1;640;400", sixel_leave, nullptr, 0},
    {"SixelGivenBackAfterSigterm", {}, "xterm-vt340", terminal_size(120, 40, 724, 524), true, sixel_start,
     "\"1;1;640;400", sixel_leave, nullptr, SIGTERM},
    {"SixelAskedForByName", {{"LORQUITH_TERMINAL", "sixel"}}, "mlterm", terminal_size(120, 40, 1200, 760), true,
     sixel_start, "\"1;1;960;600", sixel_leave, nullptr, 0},
    // kitty tells its cells, 9x18: k = 2 in 88x27 cells.
    {"KittyWhereKittyAnswers", {}, "kitty", terminal_size(88, 27, 792, 486), true, kitty_start, "", kitty_leave,
     nullptr, 0},
    {"KittyGivenBackAfterSigint", {}, "kitty", terminal_size(88, 27, 792, 486), true, kitty_start, "", kitty_leave,
     nullptr, SIGINT},
    {"KittyAskedOfXtermFallsBackToBlocks", {{"LORQUITH_TERMINAL", "kitty"}}, "xterm-vt340",
     terminal_size(120, 40, 724, 524), true, half_block_start, "", half_block_leave,
     "cannot show pixels in the terminal: the terminal does not answer for kitty pictures; drawing half blocks", 0},
    {"SixelAskedOfPlainXtermFallsBackToBlocks", {{"LORQUITH_TERMINAL", "sixel"}}, "xterm",
     terminal_size(120, 40, 724, 524), true, half_block_start, "", half_block_leave,
     "the terminal does not answer for sixel pictures", 0},
    {"NoAnswerMeansBlocks", {}, nullptr, terminal_size(120, 40, 724, 524), true, half_block_start, "",
     half_block_leave, nullptr, 0},
    {"NoAnswerToANameSaysSo", {{"LORQUITH_TERMINAL", "sixel"}}, nullptr, terminal_size(120, 40, 724, 524), true,
     half_block_start, "", half_block_leave, "the terminal did not answer", 0},
    {"BlocksAskedForAreNotProbed", {{"LORQUITH_TERMINAL", "blocks"}}, "xterm-vt340",
     terminal_size(120, 40, 724, 524), false, half_block_start, "", half_block_leave, nullptr, 0},
    {"ALinuxConsoleIsNotProbed", {{"TERM", "linux"}}, "xterm-vt340", terminal_size(120, 40, 724, 524), false,
     half_block_start, "", half_block_leave, nullptr, 0},
    {"TooSmallForOnePixelAPixelDrawsBlocks", {{"LORQUITH_TERMINAL", "sixel"}}, "xterm-vt340",
     terminal_size(40, 20, 240, 260), true, half_block_start, "", half_block_leave, nullptr, 0},
};

class PixelTerminal : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelTerminal, PicksItsWayToDrawAndGivesTheTerminalBack) {
  const PixelCase& c = GetParam();
  std::vector<std::pair<std::string, std::string>> settings = {{"TERM", "xterm-256color"}};
  for (const auto& setting : c.settings) {
    if (setting.first == "TERM") {
      settings[0] = setting;
    } else {
      settings.push_back(setting);
    }
  }
  PseudoTerminalRun run;
  const std::string query = terminal_probe_query();
  if (c.probed) {
    ASSERT_TRUE(run.start_probed(settings, c.size)) << "the query in one piece: " << run.output;
    if (c.answer != nullptr) {
      ASSERT_TRUE(run.type(recorded_answer(c.answer)));
      run.answer_pictures();
    }
  } else {
    ASSERT_TRUE(run.start(settings, c.size));
    ASSERT_TRUE(run.wait_for("Enter the filename", 0, 10000)) << run.output;
    ASSERT_TRUE(run.type("torus.v10\n"));
  }
  ASSERT_TRUE(run.wait_for(c.picture_start, 0, 10000)) << run.output.size() << " bytes read";
  if (c.probed) {
    EXPECT_EQ(run.output.find(query, run.output.find(query) + 1), std::string::npos) << "asked once";
  } else {
    EXPECT_EQ(run.output.find("\x1b[c"), std::string::npos) << "no probe";
  }
  if (!c.raster.empty()) {
    EXPECT_NE(run.output.find(sixel_start + c.raster), std::string::npos);
  }
  if (c.signal_number != 0) {
    kill(run.child, c.signal_number);
  } else {
    ASSERT_TRUE(run.type("q"));
  }
  const int status = run.finish();
  EXPECT_EQ(status, c.signal_number != 0 ? 128 + c.signal_number : 0);
  termios after{};
  ASSERT_EQ(tcgetattr(run.master, &after), 0);
  EXPECT_EQ(after.c_lflag, run.before.c_lflag);
  EXPECT_EQ(after.c_iflag, run.before.c_iflag);
  // Given back after the last picture; after a signal nothing follows.
  const size_t last_picture = run.output.rfind(c.picture_start);
  const size_t given_back = run.output.rfind(c.leave);
  ASSERT_NE(given_back, std::string::npos);
  EXPECT_GT(given_back, last_picture);
  if (c.signal_number != 0) {
    EXPECT_EQ(given_back + c.leave.size(), run.output.size());
  }
  if (c.picture_start != half_block_start) {
    EXPECT_EQ(run.output.find(half_block_start), std::string::npos) << "pixels only";
  }
  const size_t line_start = run.output.find("lorquith: ");
  if (c.reason != nullptr) {
    ASSERT_NE(line_start, std::string::npos);
    const std::string line = run.output.substr(line_start, run.output.find('\n', line_start) - line_start);
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  } else {
    EXPECT_EQ(line_start, std::string::npos) << run.output.substr(line_start, 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelTerminal, testing::ValuesIn(pixel_cases),
                         [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// A key typed while the terminal is still to answer is a key: the run ends on it by itself.
TEST(PixelTerminalKeys, AKeyTypedDuringTheProbeIsKept) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-256color"}}, terminal_size(120, 40, 724, 524))) << run.output;
  ASSERT_TRUE(run.type(std::string("x").append(recorded_answer("xterm-vt340"))));
  run.answer_pictures();
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output.find(sixel_start), std::string::npos);
  EXPECT_NE(run.output.rfind(sixel_leave), std::string::npos);
}

size_t count_of(const std::string& text, const std::string& part, size_t from) {
  size_t count = 0;
  for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each picture is followed by the primary attributes query; the next waits
// while two are unanswered, so a terminal that falls behind is not sent ever
// more. The answers are not keys, and a terminal that stops answering gets
// pictures again after a timeout.
TEST(PixelTerminalFlow, AtMostTwoPicturesAreOnTheirWay) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-256color"}}, terminal_size(120, 40, 724, 524))) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("xterm-vt340")));
  const size_t probed = run.output.find(terminal_probe_query()) + terminal_probe_query().size();
  ASSERT_TRUE(run.wait_for(sixel_start, probed, 10000));
  run.read_until([] { return false; }, 600);
  const size_t sent = count_of(run.output, sixel_start, probed);
  EXPECT_LE(sent, 2u);
  EXPECT_EQ(count_of(run.output, "\x1b[c", probed), sent)
      << "each picture asked after";
  const size_t before_answer = run.output.size();
  ASSERT_TRUE(run.type("\x1b[?63;1;2;4;6;9;15;16;22;28c"));
  EXPECT_TRUE(run.wait_for(sixel_start, before_answer, 500)) << "the next picture once answered";
  run.read_until([] { return false; }, 100);
  EXPECT_EQ(waitpid(run.child, nullptr, WNOHANG), 0) << "the answer ended the run as a key";
  const size_t answered = count_of(run.output, sixel_start, probed);
  EXPECT_LE(answered, sent + 1);
  run.read_until([] { return false; }, 1500);
  EXPECT_GT(count_of(run.output, sixel_start, probed), answered) << "no picture after the timeout";
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
}

// Inside tmux the query is wrapped for passthrough like the picture, so that
// the terminal outside, which shows the pictures, answers it.
TEST(PixelTerminalFlow, InsideTmuxTheTerminalOutsideIsAsked) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start({{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-1000/default,1,0"}},
                        terminal_size(120, 39, 720, 507)));
  ASSERT_TRUE(run.wait_for("Enter the filename", 0, 10000) && run.type("torus.v10\n"));
  ASSERT_TRUE(run.wait_for("\x1b\x1b[c\x1b\\", 0, 10000)) << "the probe wrapped: " << run.output;
  ASSERT_TRUE(run.type(recorded_answer("tmux-passthrough-on-xterm-vt340")));
  const std::string wrapped_query = "\x1bPtmux;\x1b\x1b[c\x1b\\";
  EXPECT_TRUE(run.wait_for(wrapped_query + "\x1bPtmux;", 0, 10000)) << "a picture after an answered query";
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
}

// Inside GNU screen (TERM=screen, STY set) the probe and the pictures go in
// screen's own device control strings, so a terminal outside that speaks
// sixel shows pixels.
TEST(PixelTerminalFlow, InsideScreenPicturesGoThroughItsPassthrough) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start({{"TERM", "screen"}, {"STY", "4242.pts-1.host"}}, terminal_size(120, 40, 0, 0)));
  ASSERT_TRUE(run.wait_for("Enter the filename", 0, 10000) && run.type("torus.v10\n"));
  std::string wrapped_probe;
  screen_wrap(terminal_probe_query().data(), terminal_probe_query().size(), wrapped_probe);
  ASSERT_TRUE(run.wait_for(wrapped_probe, 0, 10000)) << run.output;
  // The cell size comes from the terminal outside: screen tells no pixels.
  ASSERT_TRUE(run.type("\x1b[6;13;6t" + recorded_answer("xterm-vt340")));
  run.answer_pictures();
  EXPECT_TRUE(run.wait_for(sixel_start + "\"1;1;640;400", 0, 10000)) << run.output.size() << " bytes read";
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.output.find(half_block_start), std::string::npos) << "pixels only";
}

// printf 'torus.v10\n' | lorquith: the answers come in on the terminal, as the keys do, not down the pipe.
TEST(PixelTerminalKeys, ANameFromAPipeStillGetsPixels) {
  int name_pipe[2];
  ASSERT_EQ(pipe(name_pipe), 0);
  ASSERT_EQ(write(name_pipe[1], "torus.v10\n", 10), 10);
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start({{"TERM", "xterm-256color"}}, terminal_size(120, 40, 724, 524), [&] {
    dup2(name_pipe[0], STDIN_FILENO);
    close(name_pipe[0]);
    close(name_pipe[1]);
  }));
  close(name_pipe[0]);
  close(name_pipe[1]);
  ASSERT_TRUE(run.wait_for(terminal_probe_query(), 0, 10000)) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("xterm-vt340")));
  run.answer_pictures();
  EXPECT_TRUE(run.wait_for(sixel_start + "\"1;1;640;400", 0, 10000)) << run.output.size() << " bytes read";
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(run.output.find(half_block_start), std::string::npos) << "pixels only";
}

// A bigger window: the screen cleared and the picture placed and scaled anew.
TEST(PixelTerminalResize, PlacesThePictureAnew) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-256color"}}, terminal_size(120, 40, 724, 524))) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("xterm-vt340")));
  run.answer_pictures();
  // 120 columns of 6 pixels: 640 wide from column 61 - 54 = 7, rows (39 - 31) / 2 = 4 from the top.
  ASSERT_TRUE(run.wait_for("\x1b[5;7H" + sixel_start + "\"1;1;640;400", 0, 10000));
  const size_t before_resize = run.output.size();
  winsize bigger = terminal_size(170, 50, 1020, 650);
  ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &bigger), 0);
  // 170 columns: k = 3, 960x600 in 160 columns from column 6, 47 rows from row 2.
  EXPECT_TRUE(run.wait_for("\x1b[2J", before_resize, 10000));
  EXPECT_TRUE(run.wait_for("\x1b[2;6H" + sixel_start + "\"1;1;960;600", before_resize, 10000));
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
}

// Once the fade is over, a refresh is a sixel picture of the cells that
// changed, drawn at the first of them: smaller than the whole 640x400.
TEST(PixelTerminalChanges, SixelRefreshesSendTheCellsThatChanged) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-256color"}}, terminal_size(120, 40, 724, 524))) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("xterm-vt340")));
  run.answer_pictures();
  const std::string raster = sixel_start + "\"1;1;";
  std::string smaller;
  EXPECT_TRUE(run.read_until(
      [&] {
        for (size_t at = run.output.find(raster); at != std::string::npos; at = run.output.find(raster, at + 1)) {
          const size_t end = run.output.find_first_not_of("0123456789;", at + raster.size());
          if (end == std::string::npos) break;
          const std::string size = run.output.substr(at + raster.size(), end - at - raster.size());
          if (size != "640;400") {
            smaller = run.output.substr(at > 12 ? at - 12 : 0, end - (at > 12 ? at - 12 : 0));
            return true;
          }
        }
        return false;
      },
      10000))
      << "only whole pictures";
  // The cursor to a cell inside the picture (rows 5.., columns 7..), then the smaller picture.
  EXPECT_NE(smaller.find("H\x1bP"), std::string::npos) << smaller;
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
}

// Started too small for one pixel a pixel: half blocks, then pixels once the window has room.
TEST(PixelTerminalResize, AWindowGrownFromTooSmallGetsPixels) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-256color"}}, terminal_size(40, 12, 240, 156))) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("xterm-vt340")));
  run.answer_pictures();
  ASSERT_TRUE(run.wait_for(half_block_start, 0, 10000)) << run.output.size() << " bytes read";
  EXPECT_EQ(run.output.find(sixel_start), std::string::npos);
  const size_t before_resize = run.output.size();
  winsize bigger = terminal_size(170, 50, 1020, 650);
  ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &bigger), 0);
  EXPECT_TRUE(run.wait_for("\x1b[2;6H" + sixel_start + "\"1;1;960;600", before_resize, 10000));
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output.rfind(sixel_leave), std::string::npos);
}

// Kitty pictures of the sample take more than one chunk: each arrives under
// the other id, inside synchronized output, and only then is the old one deleted.
TEST(PixelTerminalKitty, LargePicturesAlternateTwoImageIds) {
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start_probed({{"TERM", "xterm-kitty"}}, terminal_size(88, 27, 792, 486))) << run.output;
  ASSERT_TRUE(run.type(recorded_answer("kitty")));
  run.answer_pictures();
  const std::string first = "\x1b[?2026h\x1b[2;9H\x1b_Ga=T,f=100,t=d,i=1,p=1,C=1,q=2,m=1;";
  const std::string second = "\x1b_Ga=T,f=100,t=d,i=2,p=1,C=1,q=2,m=1;";
  const std::string third = "\x1b_Ga=T,f=100,t=d,i=1,p=1,C=1,q=2,m=1;";
  ASSERT_TRUE(run.wait_for(first, 0, 10000));
  const size_t first_at = run.output.find(first);
  ASSERT_TRUE(run.wait_for(second, first_at, 10000));
  const size_t second_at = run.output.find(second, first_at);
  ASSERT_TRUE(run.wait_for(third, second_at, 10000));
  const size_t third_at = run.output.find(third, second_at);
  // The old image goes after the new one's last chunk, before the synchronized update ends.
  const size_t first_deleted = run.output.find("\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b[?2026l", second_at);
  EXPECT_LT(first_deleted, third_at);
  EXPECT_LT(run.output.rfind("m=0;", first_deleted), first_deleted);
  EXPECT_GT(run.output.rfind("m=0;", first_deleted), second_at);
  ASSERT_TRUE(run.type("q"));
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output.find("\x1b_Ga=d,d=I,i=2,q=2\x1b\\\x1b[?2026l", third_at), std::string::npos);
}

}  // namespace
