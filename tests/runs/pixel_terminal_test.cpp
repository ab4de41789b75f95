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

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/terminal/graphics/passthrough.h"
#include "host/terminal/graphics/sixel_encoder.h"
#include "host/terminal/graphics/terminal_probe.h"
#include "support/pseudo_terminal.h"
#include "support/recorded_media.h"
#include "support/terminal_pictures.h"
#include "support/test_support.h"

namespace {

const std::string half_block_leave = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
const std::string sixel_leave = "\x18\x1b\\" + half_block_leave;
const std::string kitty_leave = "\x18\x1b\\\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\"
                                "\x1b_Ga=d,d=I,i=3,q=2\x1b\\\x1b_Ga=d,d=I,i=4,q=2\x1b\\" + half_block_leave;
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

namespace {

// The screen of a graphics terminal as the viewer's bytes paint it, in RGB
// (sixel colours as percents, the terminal's own rounding aside), read refresh
// by refresh: kitty images with their places and layers, added and deleted,
// or sixel images painted over what is there.
class ScreenModel {
 public:
  ScreenModel(int32_t width, int32_t height, int32_t cell_width, int32_t cell_height)
      : width_(width), height_(height), cell_width_(cell_width), cell_height_(cell_height),
        sixel_screen_(static_cast<size_t>(width * height), 0) {}

  // Reads bytes from at; calls refreshed() after each refresh (the end of a
  // synchronized update, or a sixel image where there is none). A fault stops it.
  template <typename Refreshed>
  std::string read(const std::string& bytes, size_t at, bool synchronized, Refreshed refreshed) {
    while (at < bytes.size()) {
      const size_t escape = bytes.find('\x1b', at);
      if (escape == std::string::npos) break;
      at = escape;
      if (bytes.compare(at, 8, "\x1b[?2026l") == 0) {
        if (synchronized) refreshed();
        at += 8;
      } else if (bytes.compare(at, 3, "\x1b_G") == 0) {
        const size_t end = bytes.find("\x1b\\", at);
        if (end == std::string::npos) break;
        const std::string fault = kitty_command(bytes.substr(at + 3, end - at - 3));
        if (!fault.empty()) return fault;
        at = end + 2;
      } else if (bytes.compare(at, 2, "\x1bP") == 0 && bytes.compare(at, 8, "\x1bP0;1;0q") == 0) {
        const size_t end = bytes.find("\x1b\\", at);
        if (end == std::string::npos) break;
        const SixelImage image = decode_sixel(bytes.substr(at, end + 2 - at));
        if (!image.fault.empty()) return "sixel: " + image.fault;
        paint_sixel(image);
        at = end + 2;
        if (!synchronized) refreshed();
      } else if (bytes.compare(at, 2, "\x1b[") == 0) {
        size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';' || bytes[end] == '?')) ++end;
        if (end < bytes.size() && bytes[end] == 'H') {
          row_ = std::atoi(bytes.c_str() + at + 2) - 1;
          const size_t semicolon = bytes.find(';', at);
          column_ = semicolon < end ? std::atoi(bytes.c_str() + semicolon + 1) - 1 : 0;
        }
        at = end + 1;
      } else {
        ++at;
      }
    }
    return "";
  }

  // The screen's pixels in RGB: the sixel pixels, kitty's images over them by layer.
  std::vector<uint8_t> rgb() const {
    std::vector<uint8_t> screen(static_cast<size_t>(width_ * height_) * 3);
    for (size_t i = 0; i < sixel_screen_.size(); ++i) {
      screen[i * 3] = static_cast<uint8_t>(sixel_screen_[i] >> 16);
      screen[i * 3 + 1] = static_cast<uint8_t>(sixel_screen_[i] >> 8);
      screen[i * 3 + 2] = static_cast<uint8_t>(sixel_screen_[i]);
    }
    std::vector<const KittyImage*> order;
    for (const KittyImage& image : images_) order.push_back(&image);
    std::stable_sort(order.begin(), order.end(), [](const KittyImage* a, const KittyImage* b) { return a->z < b->z; });
    for (const KittyImage* image : order) {
      for (uint32_t y = 0; y < image->png.height; ++y) {
        for (uint32_t x = 0; x < image->png.width; ++x) {
          const int64_t to_x = image->x + x, to_y = image->y + y;
          if (to_x >= width_ || to_y >= height_) continue;
          const uint8_t* colour = &image->png.palette[image->png.indices[y * image->png.width + x] * 3];
          std::copy(colour, colour + 3, &screen[static_cast<size_t>(to_y * width_ + to_x) * 3]);
        }
      }
    }
    return screen;
  }

  size_t images_shown() const { return images_.size(); }
  bool overlaid = false;  // a kitty image was ever shown over another

 private:
  struct KittyImage {
    uint32_t id;
    int64_t x, y;
    int32_t z;
    DecodedPng png;
  };

  static int32_t key(const std::string& keys, const std::string& name) {
    for (size_t at = 0; at < keys.size();) {
      const size_t end = std::min(keys.find(',', at), keys.size());
      if (keys.compare(at, name.size() + 1, name + "=") == 0) return std::atoi(keys.c_str() + at + name.size() + 1);
      at = end + 1;
    }
    return 0;
  }

  std::string kitty_command(const std::string& command) {
    const size_t semicolon = command.find(';');
    const std::string keys = command.substr(0, semicolon);
    const std::string payload = semicolon == std::string::npos ? "" : command.substr(semicolon + 1);
    if (keys.find("a=d") != std::string::npos) {
      const uint32_t id = static_cast<uint32_t>(key(keys, "i"));
      images_.erase(std::remove_if(images_.begin(), images_.end(), [&](const KittyImage& i) { return i.id == id; }),
                    images_.end());
      return "";
    }
    if (keys.find("a=T") != std::string::npos) {
      pending_ = KittyImage{static_cast<uint32_t>(key(keys, "i")),
                            int64_t{column_} * cell_width_ + key(keys, "X"), int64_t{row_} * cell_height_ + key(keys, "Y"),
                            key(keys, "z"), {}};
      if (key(keys, "X") >= cell_width_ || key(keys, "Y") >= cell_height_) return "an offset beyond its cell";
      payload_.clear();
    }
    payload_ += payload;
    if (key(keys, "m") == 1) return "";
    std::string fault;
    pending_.png = decode_png(base64_decode(payload_, fault));
    if (!fault.empty() || !pending_.png.ok) return "kitty: a picture that does not decode";
    images_.erase(std::remove_if(images_.begin(), images_.end(), [&](const KittyImage& i) { return i.id == pending_.id; }),
                  images_.end());
    overlaid = overlaid || (!images_.empty() && pending_.z > 0);
    images_.push_back(pending_);
    return "";
  }

  void paint_sixel(const SixelImage& image) {
    const int32_t left = column_ * cell_width_, top = row_ * cell_height_;
    for (int32_t y = 0; y < image.height && top + y < height_; ++y) {
      for (int32_t x = 0; x < image.width && left + x < width_; ++x) {
        const int32_t painted = image.pixels[y * image.width + x];
        if (painted < 0) continue;
        const int32_t* p = image.percent[painted];
        sixel_screen_[(top + y) * width_ + left + x] = p[0] << 16 | p[1] << 8 | p[2];
      }
    }
  }

  int32_t width_, height_, cell_width_, cell_height_;
  int32_t row_ = 0, column_ = 0;
  std::vector<int32_t> sixel_screen_;  // sixel percents, one number a pixel
  std::vector<KittyImage> images_;
  KittyImage pending_{};
  std::string payload_;
};

struct ComposedCase {
  const char* name;
  const char* term;
  const char* answer;
  winsize size;
  int32_t cell_width, cell_height;
  int32_t left, top;  // the picture's first pixel
  bool synchronized;
  bool sixel;
};

std::ostream& operator<<(std::ostream& out, const ComposedCase& c) { return out << c.name; }

// k = 3 in both: kitty's told 9x18 cells in 120x40, xterm's 6x13 in 170x50.
const ComposedCase composed_cases[] = {
    {"Kitty", "xterm-kitty", "kitty", terminal_size(120, 40, 1080, 720), 9, 18, 6 * 9, 2 * 18, true, false},
    {"Sixel", "xterm-256color", "xterm-vt340", terminal_size(170, 50, 1020, 650), 6, 13, 5 * 6, 1 * 13, false, true},
};

class ComposedPictures : public testing::TestWithParam<ComposedCase> {};

// Every refresh of a run, composed over what the terminal showed before (the
// overlays over the whole picture, the changed cells over the picture shown),
// shows one of the frames a headless run of the same script recorded, exactly,
// the frames in order, the fades aside.
TEST_P(ComposedPictures, EveryRefreshShowsARecordedFrameExactly) {
  const ComposedCase& c = GetParam();
  constexpr int frames = 150;
  PseudoTerminalRun run;
  ASSERT_TRUE(run.start({{"TERM", c.term}, {"LORQUITH_FRAMES", std::to_string(frames)}}, c.size));
  ASSERT_TRUE(run.wait_for("Enter the filename", 0, 10000) && run.type("torus.v10\n"));
  ASSERT_TRUE(run.wait_for(terminal_probe_query(), 0, 10000));
  ASSERT_TRUE(run.type(recorded_answer(c.answer)));
  run.answer_pictures();
  const size_t probed = run.output.find(terminal_probe_query()) + terminal_probe_query().size();
  EXPECT_EQ(run.finish(), 0);

  RunOptions options;
  options.stdin_bytes = "torus.v10\n";
  options.working_directory = make_temp_directory();
  write_file(options.working_directory + "/torus.v10",
             read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", std::to_string(frames)}, {"LORQUITH_RECORD", "recorded/"}};
  ASSERT_EQ(run_program({LORQUITH_BINARY}, options).exit_status, 0);
  std::vector<std::vector<uint8_t>> expected;
  for (const std::string& name : folder_entries(options.working_directory + "/recorded")) {
    const PngImage frame = read_png(options.working_directory + "/recorded/" + name);
    std::vector<uint8_t> shown;
    for (int32_t y = 0; y < 600; ++y) {
      for (int32_t x = 0; x < 960; ++x) {
        const uint8_t* colour = &frame.palette[frame.indices[y / 3 * 320 + x / 3] * 3];
        for (int32_t i = 0; i < 3; ++i) {
          shown.push_back(c.sixel ? static_cast<uint8_t>(sixel_percent(colour[i])) : colour[i]);
        }
      }
    }
    expected.push_back(std::move(shown));
  }
  ASSERT_EQ(expected.size(), static_cast<size_t>(frames + 1));

  ScreenModel screen(c.size.ws_xpixel, c.size.ws_ypixel, c.cell_width, c.cell_height);
  // The fades in and out change the colours, which the recording does not: the
  // refreshes from the first recorded frame shown to the last must all show one.
  size_t refreshes = 0, next_frame = 0, exact = 0, first_exact = 0, last_exact = 0;
  const std::string fault = screen.read(run.output, probed, c.synchronized, [&] {
    ++refreshes;
    const std::vector<uint8_t> rgb = screen.rgb();
    std::vector<uint8_t> picture;
    for (int32_t y = 0; y < 600; ++y) {
      const auto row = rgb.begin() + ((c.top + y) * c.size.ws_xpixel + c.left) * 3;
      picture.insert(picture.end(), row, row + 960 * 3);
    }
    for (size_t frame = next_frame; frame < expected.size(); ++frame) {
      if (expected[frame] == picture) {
        ++exact;
        if (first_exact == 0) first_exact = refreshes;
        last_exact = refreshes;
        next_frame = frame;
        return;
      }
    }
  });
  EXPECT_EQ(fault, "");
  EXPECT_GT(exact, 100u);
  EXPECT_EQ(exact, last_exact - first_exact + 1) << "refreshes that showed no recorded frame, or one out of order";
  if (!c.sixel) {
    EXPECT_TRUE(screen.overlaid) << "no picture of the change over the whole one";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ComposedPictures, testing::ValuesIn(composed_cases),
                         [](const testing::TestParamInfo<ComposedCase>& info) { return std::string(info.param.name); });

}  // namespace
