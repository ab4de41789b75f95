// Whole runs when the host lets the viewer down: its output closed or a pipe
// nobody reads, a window asked for where no display answers. Each run must
// end by itself, normally, and say what it could not do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/live_session.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

namespace {

struct FaultRun {
  std::string folder;
  int status = -1;
  std::string out, err;
};

FaultRun run_viewer(const std::vector<std::string>& settings, live::Child::Output output) {
  FaultRun run;
  run.folder = make_temp_directory();
  write_file(run.folder + "/torus.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10"));
  live::Child::Setup setup;
  setup.command = {LORQUITH_BINARY};
  // The window's libraries leak when they fail, out of reach.
  setup.environment = live::base_environment();
  setup.environment.insert(setup.environment.end(), settings.begin(), settings.end());
  setup.working_directory = run.folder;
  setup.output = output;
  setup.out_path = run.folder + "/out.txt";
  setup.err_path = run.folder + "/err.txt";
  live::Child viewer;
  if (!viewer.start(setup)) return run;
  // The name, then standard input ends: no key can come, so the run ends by itself.
  viewer.type("torus.v10\n");
  viewer.close_stdin();
  run.status = viewer.wait_exit(60000);
  run.out = read_file(run.folder + "/out.txt");
  run.err = read_file(run.folder + "/err.txt");
  return run;
}

// The exit status is always 0: console text that cannot be written is lost
// as on a console nobody looks at, and the run goes on.
TEST(HostFaults, OutputClosedOrABrokenPipeTheRunEndsNormallyAndTheRecordingIsWhole) {
  for (const live::Child::Output output : {live::Child::Output::closed, live::Child::Output::broken_pipe}) {
    SCOPED_TRACE(output == live::Child::Output::closed ? "closed" : "broken pipe");
    const FaultRun run =
        run_viewer({"LORQUITH_DISPLAY=none", "LORQUITH_FRAMES=5", "LORQUITH_RECORD=run.gif"}, output);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Nothing of the console text in the recording.
    const std::string gif = read_file(run.folder + "/run.gif");
    EXPECT_EQ(gif.rfind("GIF89a", 0), 0u) << gif.substr(0, 40);
    EXPECT_FALSE(decode_gif(run.folder + "/run.gif").empty());
    EXPECT_EQ(folder_entries(run.folder), (std::vector<std::string>{"err.txt", "run.gif", "torus.v10"}));
  }
}

// A window that cannot open, asked for by name or where a desktop is named:
// the reason in the program's own words and nothing else (no library's
// complaint before it), then the run goes on showing nothing and ends.
TEST(HostFaults, AWindowWithoutADisplayToShowItOnSaysWhyAndTheRunGoesOn) {
  const struct {
    const char* name;
    std::vector<std::string> settings;
    const char* message;
  } cases[] = {
      {"no DISPLAY", {"LORQUITH_DISPLAY=window"},
       "no desktop display is set (DISPLAY and WAYLAND_DISPLAY are empty)"},
      {"a display with no server", {"LORQUITH_DISPLAY=window", "DISPLAY=:1999"}, "cannot reach the display :1999"},
      {"auto, a display with no server", {"DISPLAY=:1999"}, "cannot reach the display :1999"},
      {"a Wayland display that cannot be found",
       {"LORQUITH_DISPLAY=window", "WAYLAND_DISPLAY=wayland-9"},
       "WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR, where its display is found, is not"},
      {"a driver that shows nothing", {"LORQUITH_DISPLAY=window", "DISPLAY=:1999", "SDL_VIDEODRIVER=offscreen"},
       "SDL_VIDEODRIVER=offscreen shows nothing on the screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FaultRun run = run_viewer(c.settings, live::Child::Output::file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, std::string("lorquith: cannot show a window: ") + c.message + "; showing nothing\n");
    EXPECT_NE(run.out.find("Enter the filename"), std::string::npos);
  }
}

// A name or value from outside in the viewer's messages is shown escaped, and a long one
// cut: none reaches the terminal as a control sequence.
TEST(HostFaults, HostileNamesAndValuesInMessagesAreShownEscaped) {
  const std::string title = "\x1B]0;PWNED\x07";
  const std::string shown_title = "\\x1B]0;PWNED\\x07";
  const struct {
    const char* name;
    std::vector<std::string> settings;
    int status;
    std::string message;
  } cases[] = {
      {"a hostile DISPLAY", {"LORQUITH_DISPLAY=window", "DISPLAY=" + title + ":1999"}, 0,
       "lorquith: cannot show a window: cannot reach the display " + shown_title + ":1999; showing nothing\n"},
      {"a hostile WAYLAND_DISPLAY", {"LORQUITH_DISPLAY=window", "WAYLAND_DISPLAY=/nowhere/\xC2\x9B" "2J"}, 0,
       "lorquith: cannot show a window: cannot reach the Wayland display /nowhere/\\u009B2J; showing nothing\n"},
      {"a GIF in a folder that is not there", {"LORQUITH_DISPLAY=none", "LORQUITH_RECORD=" + title + "/run.gif"}, 2,
       "lorquith: cannot record to " + shown_title + "/run.gif: No such file or directory\n"},
      {"PNG frames in a folder that is not there",
       {"LORQUITH_DISPLAY=none", "LORQUITH_RECORD=" + title + "/\xE2\x80\xAE" "frames/"}, 2,
       "lorquith: cannot record to " + shown_title + "/\\u202Eframes/: No such file or directory\n"},
      {"an extension that is no recording", {"LORQUITH_DISPLAY=none", "LORQUITH_RECORD=run.\x1B[2J"}, 2,
       "lorquith: cannot record to run.\\x1B[2J: a recording is a .gif file or a folder of PNG frames (a path "
       "with no extension, or ending in /), not a .\\x1B[2j file\n"},
      {"a long path, cut", {"LORQUITH_DISPLAY=none", "LORQUITH_RECORD=" + std::string(250, '\x1B') + "/run.gif"}, 2,
       "lorquith: cannot record to " + [] {
         std::string shown;
         for (int i = 0; i < 200; ++i) shown += "\\x1B";
         return shown;
       }() + "...: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FaultRun run = run_viewer(c.settings, live::Child::Output::file);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.message);
  }
}

// A recording that fails in the middle of the run names its path escaped.
TEST(HostFaults, ARecordingThatFailsNamesItsHostilePathEscaped) {
  const FaultRun made = run_viewer({"LORQUITH_DISPLAY=none"}, live::Child::Output::file);
  const std::string folder = made.folder + "/\x1B[2J\x1B[H";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  FaultRun run;
  {
    FileSizeLimit limit(30'000);  // a few frames, then writes fail as on a full disk
    run = run_viewer({"LORQUITH_DISPLAY=none", "LORQUITH_FRAMES=200", "LORQUITH_RECORD=" + folder + "/run.gif"},
                     live::Child::Output::file);
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "lorquith: cannot record to " + made.folder +
                         "/\\x1B[2J\\x1B[H/run.gif: File too large; the recording is removed\n");
}

}  // namespace
