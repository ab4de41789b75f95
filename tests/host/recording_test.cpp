// Recordings: the recorders fed pictures directly, and whole headless runs of
// the viewer, checked by decoding what they wrote.
#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record/recorder.h"
#include "pc/pc.h"
#include "files/reports.h"
#include "support/recorded_media.h"
#include "support/test_support.h"
#include "vga/fades.h"

namespace {

// One byte per pixel, so this is the size of an index picture; a picture in RGB takes three times
// as many.
constexpr int32_t pixel_count = display_width * display_height;

// Palette levels run from 0 to 63 and files hold 0 to 255. Adding 31, half of 63 rounded down,
// before the division rounds to the nearest level: 1 gives 286 / 63 = 4, 32 gives 8191 / 63 = 130
// and 63 gives exactly 255.
uint8_t widen(uint8_t level) { return static_cast<uint8_t>((level * 255 + 31) / 63); }

// 256 entries of red, green and blue. The PNG tests compare a file's palette with these same
// bytes, so recorder and expectation share one rounding.
std::vector<uint8_t> builtin_widened() {
  std::vector<uint8_t> colours(768);
  for (int32_t j = 0; j < 768; ++j) colours[j] = widen(builtin_palette[j]);
  return colours;
}

// The recorder the viewer builds: its file colours are the builtin palette.
std::unique_ptr<View> make_viewer_recorder(const std::string& path, std::string& why) {
  // The vector is a temporary that dies at the end of this statement, so the pointer to its
  // colours is good only while make_recorder runs.
  return make_recorder(path, builtin_widened().data(), why);
}

// ---- Feeding a recorder directly -----------------------------------------------

// A picture as the machine would present it, with its own storage.
struct Shown {
  // Both vectors start at zero: each pixel shows entry 0, and entry 0 is black. A Shown that
  // nobody fills is therefore a valid black picture, which the still-picture test relies on.
  std::vector<uint8_t> indices = std::vector<uint8_t>(pixel_count, 0);
  std::vector<uint8_t> colours = std::vector<uint8_t>(768, 0);
  int64_t time_dots = 0;

  // Hands out the addresses of this object's own vectors, so the Shown must stay alive, and its
  // vectors keep their size, while the picture is in use.
  ShownPicture picture() const { return {indices.data(), colours.data(), time_dots}; }
  // Looks each index up in the palette: index 250 takes bytes 750 to 752. Decoded GIF frames are
  // compared by these colours, so a recorder may number its colours as it likes.
  std::vector<uint8_t> rgb() const {
    std::vector<uint8_t> result(pixel_count * 3);
    for (int32_t i = 0; i < pixel_count; ++i) std::memcpy(&result[i * 3], &colours[indices[i] * 3], 3);
    return result;
  }
};

// Distinct pictures: a square that moves, under a palette that changes every
// third picture, as a fade changes it.
std::vector<Shown> moving_square(int32_t count, const std::vector<int64_t>& refresh_of_picture) {
  // refresh_of_picture needs at least count entries, one refresh number for each picture.
  std::vector<Shown> pictures(count);
  for (int32_t i = 0; i < count; ++i) {
    Shown& shown = pictures[i];
    // The remainder keeps the 16-pixel square inside the picture wherever i takes it: left is at
    // most display_width - 17. The steps of 7 and 5 move it between one picture and the next.
    const int32_t left = (i * 7) % (display_width - 16);
    const int32_t top = (i * 5) % (display_height - 16);
    for (int32_t y = top; y < top + 16; ++y) {
      // Indices 1 to 200, so the square never takes the background's 0 or the band's 250. The band
      // is filled after the square and covers any part of it that reaches row 190.
      std::fill_n(&shown.indices[y * display_width + left], 16, static_cast<uint8_t>(1 + i % 200));
    }
    // A band whose indices never change: only the palette changes its colour.
    std::fill(shown.indices.begin() + 190 * display_width, shown.indices.end(), static_cast<uint8_t>(250));
    // Entry 0 is left out and stays black. Blue is the level that changes with time: 0 for
    // pictures 0 to 2, 10 for 3 to 5, and it wraps at 256, so picture 78 gets 260 % 256 = 4.
    for (int32_t entry = 1; entry < 256; ++entry) {
      shown.colours[entry * 3] = static_cast<uint8_t>(entry);
      shown.colours[entry * 3 + 1] = static_cast<uint8_t>(255 - entry);
      shown.colours[entry * 3 + 2] = static_cast<uint8_t>((i / 3) * 10 % 256);
    }
    shown.time_dots = refresh_of_picture[i] * dots_per_refresh;
  }
  return pictures;
}

// GIF delays count hundredths of a second. Multiplying first keeps the fraction until the
// division, which rounds down: at 25'175'000 dots a second, 503'500 dots are exactly 2 hundredths
// and 503'499 are 1.
int64_t hundredths(int64_t dots) { return dots * 100 / dot_clock_hz; }

TEST(GifRecorder, SamplesWhatWasShownAtEachFrameStart) {
  // Mostly one picture per refresh, with a few longer gaps.
  std::vector<int64_t> refreshes;
  // Pictures 16, 33 and 50 stay up for nine refreshes and the others for one, so the sixtieth
  // picture comes at refresh 56 + 3 * 9 = 83.
  for (int64_t refresh = 0, i = 0; i < 60; ++i) {
    refreshes.push_back(refresh);
    refresh += (i % 17 == 16) ? 9 : 1;
  }
  const std::vector<Shown> pictures = moving_square(static_cast<int32_t>(refreshes.size()), refreshes);
  // One refresh after the last picture, so that it too has a time on the display: the recording
  // lasts 84 refreshes.
  const int64_t end_dots = (refreshes.back() + 1) * dots_per_refresh;
  const std::string folder = make_temp_directory();
  const std::string path = folder + "/run.gif";

  std::string why;
  std::unique_ptr<View> recorder = make_viewer_recorder(path, why);
  ASSERT_NE(recorder, nullptr) << why;
  // The order a recorder is driven in: begin once, then the pictures by rising time, then end with
  // the time the last one goes away. Destroying it before looking at the folder makes sure that
  // whatever its destructor does is done.
  ASSERT_TRUE(recorder->begin(why)) << why;
  for (const Shown& shown : pictures) recorder->present(shown.picture());
  recorder->end(end_dots);
  recorder.reset();

  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"run.gif"}) << "no temporary file left";
  const std::vector<GifFrame> frames = decode_gif(path);
  ASSERT_FALSE(frames.empty());
  int64_t start = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("GIF frame " + std::to_string(f) + " at " + std::to_string(start));
    // With frames of two hundredths or more, a picture shown briefly may get no frame of its own.
    // The loop below therefore asks that a frame match some picture on the display at its start,
    // not that each picture have a frame.
    EXPECT_GE(frames[f].delay, 2);
    // It shows a picture that was on the display during its first hundredth;
    // the last frame shows the last picture, which may come up to a frame late.
    bool matched = f + 1 == frames.size();
    for (size_t p = 0; p < pictures.size() && !matched; ++p) {
      // Rounded down, so a picture that comes up during the frame's first hundredth counts as
      // shown: at dot 600'000 it gives 2 and matches a frame starting at 2.
      const int64_t from = hundredths(pictures[p].time_dots);
      // The end is kept in dots times 100 and compared with start * dot_clock_hz, the same unit,
      // so nothing is rounded. For start 2 that is 50'350'000: a picture replaced at dot 503'500
      // is already gone, one replaced a dot later is not.
      const int64_t until = p + 1 < pictures.size() ? pictures[p + 1].time_dots * 100 : end_dots * 100;
      const bool on_screen = from <= start && until > start * dot_clock_hz;
      matched = on_screen && frames[f].rgb == pictures[p].rgb();
    }
    EXPECT_TRUE(matched);
    // A GIF stores no times, just delays, so a frame's start is the sum of the delays before it.
    start += frames[f].delay;
  }
  EXPECT_EQ(frames.front().rgb, pictures.front().rgb());
  EXPECT_EQ(frames.back().rgb, pictures.back().rgb());
  // Delays are whole hundredths, so the total may miss the exact length by a rounding step.
  EXPECT_NEAR(static_cast<double>(start), static_cast<double>(hundredths(end_dots)), 1.0);
}

TEST(GifRecorder, APictureThatDoesNotChangeLengthensOneFrame) {
  Shown black;
  const std::string path = make_temp_directory() + "/still.GIF";
  std::string why;
  std::unique_ptr<View> recorder = make_viewer_recorder(path, why);
  ASSERT_NE(recorder, nullptr) << why;
  ASSERT_TRUE(recorder->begin(why));
  // Presented at every refresh, then now and then, then not at all for a long while.
  std::vector<int64_t> refreshes;
  for (int64_t refresh = 0; refresh < 100; ++refresh) refreshes.push_back(refresh);
  // Presents at 100, 137 and so on up to 692, then none until the end at 1400. Neither a repeated
  // picture nor a long silence may start a second frame, and the one delay must cover the whole
  // span.
  for (int64_t refresh = 100; refresh < 700; refresh += 37) refreshes.push_back(refresh);
  for (const int64_t refresh : refreshes) {
    black.time_dots = refresh * dots_per_refresh;
    recorder->present(black.picture());
  }
  recorder->end(1400 * dots_per_refresh);
  recorder.reset();
  const std::vector<GifFrame> frames = decode_gif(path);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].delay, hundredths(1400 * dots_per_refresh));
}

TEST(PngRecorder, WritesEachDrawnFrameAsExactIndices) {
  const std::string folder = make_temp_directory() + "/frames";
  std::string why;
  std::unique_ptr<View> recorder = make_viewer_recorder(folder, why);
  ASSERT_NE(recorder, nullptr) << why;
  ASSERT_TRUE(recorder->begin(why));
  std::vector<std::vector<uint8_t>> drawn;
  for (int32_t frame = 0; frame < 3; ++frame) {
    std::vector<uint8_t> indices(pixel_count);
    // Every index from 0 to 255 occurs, and each frame is shifted by 31 against the one before:
    // pixel 0 is 0, then 31, then 62. A lost index or two frames swapped would show.
    for (int32_t i = 0; i < pixel_count; ++i) indices[i] = static_cast<uint8_t>((i + frame * 31) % 256);
    // A PNG recording is fed by drawn frames rather than by presented pictures, so no times are
    // involved and end gets 0. The buffer lives for this turn of the loop; the copy in drawn is
    // what the file is compared with.
    recorder->frame_drawn(indices.data());
    drawn.push_back(indices);
  }
  recorder->end(0);
  recorder.reset();
  ASSERT_EQ(folder_entries(folder), (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png"}));
  for (int32_t frame = 0; frame < 3; ++frame) {
    // The assertion above has fixed names and order, so entry number frame is that frame's file.
    const PngImage image = read_png(folder + "/" + folder_entries(folder)[frame]);
    EXPECT_TRUE(image.indexed_8_bit);
    EXPECT_EQ(image.palette, builtin_widened());
    EXPECT_TRUE(image.indices == drawn[frame]) << "frame " << frame;
  }
}

TEST(Recorder, RefusesAPathItCannotWrite) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/plain", "not a folder");
  mkdir((folder + "/taken.gif").c_str(), 0777);
  mkfifo((folder + "/pipe.gif").c_str(), 0666);  // stands for a device: never replaced by the finished file
  // In turn: a parent that is a plain file, a parent that does not exist, a folder where the GIF
  // should go, a plain file where the folder should go, a pipe, and the Linux device on which
  // every write fails for lack of space.
  const std::string paths[] = {
      folder + "/plain/run.gif", folder + "/plain/frames", folder + "/missing/run.gif",
      folder + "/missing/frames", folder + "/taken.gif",   folder + "/plain",
      folder + "/pipe.gif",       "/dev/full",
  };
  for (const std::string& path : paths) {
    std::string why;
    // The refusal has to come from making the recorder, before begin, with a reason filled in.
    EXPECT_EQ(make_viewer_recorder(path, why), nullptr) << path;
    EXPECT_FALSE(why.empty()) << path;
  }
  EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"pipe.gif", "plain", "taken.gif"}))
      << "nothing left behind";
  // The listing shows just names, and a regular file put in the pipe's place would have the same
  // one. lstat tells whether it is still a pipe.
  struct stat pipe_status {};
  ASSERT_EQ(lstat((folder + "/pipe.gif").c_str(), &pipe_status), 0);
  EXPECT_TRUE(S_ISFIFO(pipe_status.st_mode));
}


// Pictures of noise, which compress badly, so the limit is reached soon.
std::vector<Shown> noise(int32_t count) {
  std::vector<Shown> pictures(count);
  uint32_t state = 12345;
  for (int32_t p = 0; p < count; ++p) {
    for (uint8_t& index : pictures[p].indices) {
      // A fixed seed and unsigned arithmetic that wraps give the same noise on each run. The index
      // comes from the top byte because the low bits of such a generator repeat after short
      // periods.
      state = state * 1103515245u + 12345u;
      index = static_cast<uint8_t>(state >> 24);
    }
    for (int32_t j = 0; j < 768; ++j) pictures[p].colours[j] = static_cast<uint8_t>(j + p);
    pictures[p].time_dots = p * 2 * dots_per_refresh;
  }
  return pictures;
}

TEST(Recorder, AWriteThatFailsLaterIsReportedAndLeavesNothing) {
  const std::vector<Shown> pictures = noise(6);
  for (const std::string name : {"run.gif", "frames"}) {
    SCOPED_TRACE(name);
    const std::string folder = make_temp_directory();
    const std::string path = folder + "/" + name;
    std::string why;
    testing::internal::CaptureStderr();
    {
      // Locals are destroyed in reverse order, so the recorder goes first, while the limit still
      // holds. Both are gone before the folder is examined.
      FileSizeLimit limit(30'000);
      std::unique_ptr<View> recorder = make_viewer_recorder(path, why);
      ASSERT_NE(recorder, nullptr) << why;
      recorder->begin(why);
      // One loop feeds both kinds of recorder: the GIF is made from presented pictures, the PNG
      // folder from drawn frames. Feeding goes on after the write has failed, which is why the
      // message is counted below.
      for (const Shown& shown : pictures) {
        recorder->present(shown.picture());
        recorder->frame_drawn(shown.indices.data());
      }
      recorder->end(pictures.back().time_dots + dots_per_refresh);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lorquith: cannot record to " + path + ": "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "reported once: " << err;
    // For the PNG case this means that the frames folder itself is gone, not just the files in it.
    EXPECT_TRUE(folder_entries(folder).empty()) << "partial recording removed";
  }
}

// ---- Whole runs ------------------------------------------------------------------

struct ViewerRun {
  RunResult result;
  std::string folder;
};

// In a fresh folder unless one is given.
ViewerRun run_viewer(const std::vector<std::pair<std::string, std::string>>& extra_env, int frames = 10,
                     const std::string& folder = "") {
  // The viewer runs with this folder as its working directory, so a relative LORQUITH_RECORD ends
  // up in it. The object's name is typed on standard input, and cube.v10 is written again even
  // when the folder is one used before.
  ViewerRun run;
  run.folder = folder.empty() ? make_temp_directory() : folder;
  write_file(run.folder + "/cube.v10", read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/cube.v10"));
  RunOptions options;
  options.stdin_bytes = "cube.v10\n";
  options.working_directory = run.folder;
  options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", std::to_string(frames)}};
  options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
  run.result = run_program({LORQUITH_BINARY}, options);
  return run;
}

// Works on colours, not indices, so a picture whose palette has been faded to zero counts as black
// whatever its pixels hold.
bool all_black(const std::vector<uint8_t>& rgb) {
  return std::all_of(rgb.begin(), rgb.end(), [](uint8_t c) { return c == 0; });
}

bool holds_a_ramp_colour(const std::vector<uint8_t>& rgb) {
  std::vector<std::array<uint8_t, 3>> ramp;
  // Entries 16 to 143, both included, are 128 colours. They are widened just as the recorder's
  // palette is, so an exact comparison with decoded pixels works.
  for (int32_t entry = 16; entry <= 143; ++entry) {
    ramp.push_back({widen(builtin_palette[entry * 3]), widen(builtin_palette[entry * 3 + 1]),
                    widen(builtin_palette[entry * 3 + 2])});
  }
  for (int32_t i = 0; i < pixel_count; ++i) {
    const std::array<uint8_t, 3> pixel{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    if (std::find(ramp.begin(), ramp.end(), pixel) != ramp.end()) return true;
  }
  return false;
}

struct PacedRun {
  const char* pace;
  int64_t refreshes;  // shown from the first retrace to the end
};

TEST(RecordedRun, AGifLastsTheFadesAndTheFramesAndStartsAndEndsBlack) {
  // 64 fade-in (the last the first frame in full colour), 10 loop frames, 64
  // fade-out and its black once more as the mode changes: on the virtual clock
  // each loop frame stands for one refresh whatever the pacing.
  const PacedRun runs[] = {{"refresh", 64 + 11 + 64}, {"off", 64 + 11 + 64}};
  std::vector<std::vector<GifFrame>> recorded;
  for (const PacedRun& paced : runs) {
    SCOPED_TRACE(paced.pace);
    const ViewerRun run = run_viewer({{"LORQUITH_RECORD", "run.gif"}, {"LORQUITH_PACE", paced.pace}});
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(folder_entries(run.folder), (std::vector<std::string>{"cube.v10", "run.gif"}));
    const std::vector<GifFrame> frames = decode_gif(run.folder + "/run.gif");
    ASSERT_FALSE(frames.empty());
    int64_t total = 0;
    for (const GifFrame& frame : frames) {
      EXPECT_GE(frame.delay, 2);
      total += frame.delay;
    }
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(hundredths(paced.refreshes * dots_per_refresh)), 1.0);
    // Follows from the shortest delay of 2: a recording of 200 hundredths has room for 100 frames
    // at most.
    EXPECT_LE(frames.size(), static_cast<size_t>(total / 2));
    EXPECT_TRUE(all_black(frames.front().rgb));
    EXPECT_TRUE(all_black(frames.back().rgb));
    const bool something_shown =
        std::any_of(frames.begin(), frames.end(), [](const GifFrame& frame) { return !all_black(frame.rgb); });
    if (something_shown) {
      EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                              [](const GifFrame& frame) { return holds_a_ramp_colour(frame.rgb); }));
    }
    recorded.push_back(frames);
  }
  // A failed ASSERT in the loop leaves the test, so both recordings exist here.
  EXPECT_TRUE(recorded[1] == recorded[0]) << "the same animation unpaced";
}

TEST(RecordedRun, APngFolderHoldsOneIndexedFilePerDrawnFrame) {
  const ViewerRun run = run_viewer({{"LORQUITH_RECORD", "frames"}});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  std::vector<std::string> expected;
  // Ten loop frames give eleven files, because the frame the fade-in reveals is drawn before the
  // loop starts. The fades change just the palette and add no files.
  for (int frame = 0; frame <= 10; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    expected.push_back(name);
  }
  ASSERT_EQ(folder_entries(run.folder + "/frames"), expected);
  std::vector<std::vector<uint8_t>> indices;
  for (const std::string& name : expected) {
    const PngImage image = read_png(run.folder + "/frames/" + name);
    EXPECT_TRUE(image.indexed_8_bit) << name;
    EXPECT_EQ(image.palette, builtin_widened()) << name;
    indices.push_back(image.indices);
  }
  // Once the object is drawn, it turns: every frame differs from the one before.
  const bool drawn = std::any_of(indices.begin(), indices.end(), [](const std::vector<uint8_t>& frame) {
    return std::any_of(frame.begin(), frame.end(), [](uint8_t index) { return index != 0; });
  });
  if (drawn) {
    for (size_t frame = 1; frame < indices.size(); ++frame) EXPECT_NE(indices[frame], indices[frame - 1]) << frame;
  }
}

TEST(RecordedRun, AnUnwritablePathStopsTheRunBeforeTheBanner) {
  struct Case {
    std::string path;
    std::string reason;  // part of it
    std::string shown_path;  // as the message shows it, when not the path itself
  };
  // The first three fail in the file system: a parent that is a file, a missing parent, a device.
  // The last is a name of 304 characters, longer than the 255 Linux file systems usually take. The
  // extension is reported in lower case, so .MP4 becomes .mp4 and the J of the escape sequence a
  // j, while the path keeps its own case.
  const Case cases[] = {
      {"cube.v10/run.gif", "", ""},
      {"missing/frames", "", ""},
      {"/dev/full", "", ""},
      // Neither a GIF nor a folder: not made into a folder of that name.
      {"shot.png", "not a .png file", ""},
      {"movie.MP4", "not a .mp4 file", ""},
      {"frames.d", "not a .d file", ""},
      {"cube.v10", "not a .v10 file", ""},
      // The path and its extension shown escaped and the path cut.
      {"\x1B]0;PWNED\x07.\x1B[2J", "not a .\\x1B[2j file", "\\x1B]0;PWNED\\x07.\\x1B[2J"},
      {std::string(300, 'a') + ".gif/", "", std::string(200, 'a') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown_text(c.path));
    const ViewerRun run = run_viewer({{"LORQUITH_RECORD", c.path}});
    const std::string shown_path = c.shown_path.empty() ? c.path : c.shown_path;
    // Status 2 is for a recording refused at the start. One that fails later, as on a full disk,
    // leaves the run's status at 0.
    EXPECT_EQ(run.result.exit_status, 2);
    EXPECT_EQ(run.result.out, "") << "no banner";
    // Searching backwards from position 0 can match there alone, so this tests that the message is
    // the first thing on standard error.
    EXPECT_EQ(run.result.err.rfind("lorquith: cannot record to " + shown_path + ": ", 0), 0u) << run.result.err;
    EXPECT_NE(run.result.err.find(c.reason), std::string::npos) << run.result.err;
    EXPECT_EQ(folder_entries(run.folder), std::vector<std::string>{"cube.v10"});
  }
}

TEST(RecordedRun, APathIsAGifOrAFolderByItsEnd) {
  struct Case {
    std::string path;
    std::string made;  // the entry made beside cube.v10
    bool folder;
  };
  // The ending .gif in either case makes a file. A closing slash makes a folder even after .png,
  // and neither the leading dot of .hidden nor the dot in ./ counts as the start of an extension.
  const Case cases[] = {
      {"run.gif", "run.gif", false},   {"run.GIF", "run.GIF", false},   {"frames", "frames", true},
      {"frames/", "frames", true},     {"shot.png/", "shot.png", true}, {".hidden", ".hidden", true},
      {"./frames", "frames", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ViewerRun run = run_viewer({{"LORQUITH_RECORD", c.path}}, 2);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    std::vector<std::string> expected{"cube.v10", c.made};
    // folder_entries lists by name, and the new entry may come before cube.v10, as .hidden does,
    // or after it, as run.gif does.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(run.folder), expected);
    struct stat made {};
    ASSERT_EQ(stat((run.folder + "/" + c.made).c_str(), &made), 0);
    EXPECT_EQ(S_ISDIR(made.st_mode), c.folder);
    if (c.folder) {
      EXPECT_EQ(folder_entries(run.folder + "/" + c.made).size(), 3u);
    }
  }
}

// A shorter run after a longer one: the folder holds only the new run's frames,
// and what is not named as a frame stays.
TEST(RecordedRun, APngFolderHoldsOnlyThisRunsFrames) {
  const std::string folder = make_temp_directory();
  ASSERT_EQ(run_viewer({{"LORQUITH_RECORD", "frames"}}, 20, folder).result.exit_status, 0);
  ASSERT_EQ(folder_entries(folder + "/frames").size(), 21u);
  // One digit where the recorder writes five, so this is not one of its frame names and must
  // survive. Frames 4 to 20 of the longer run must not.
  write_file(folder + "/frames/frame-7.png", "kept");
  write_file(folder + "/frames/notes.txt", "kept");
  const ViewerRun run = run_viewer({{"LORQUITH_RECORD", "frames"}}, 3, folder);
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_EQ(folder_entries(folder + "/frames"),
            (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png", "frame-00003.png",
                                      "frame-7.png", "notes.txt"}));
}

// Viewers recording into one folder at once: the folder holds one whole run
// afterwards, all of its frames and only those, never frames of two runs.
TEST(RecordedRun, ViewersRecordingIntoOneFolderAtOnceLeaveOneWholeRun) {
  const std::string folder = make_temp_directory();
  for (const char* object : {"cube.v10", "torus.v10"})
    write_file(folder + "/" + object, read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + object));
  // These viewers are started without waiting for them, and each reads the object's name from one
  // of these files as its standard input.
  write_file(folder + "/cube.name", "cube.v10\n");
  write_file(folder + "/torus.name", "torus.v10\n");
  // Each object's frames as one run alone records them; a shorter run's are the first of these.
  const int32_t longest = 12;
  for (const char* object : {"cube", "torus"}) {
    RunOptions options;
    options.stdin_bytes = std::string(object) + ".v10\n";
    options.working_directory = folder;
    options.env = {{"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", std::to_string(longest)},
                   {"LORQUITH_RECORD", std::string("alone-") + object}};
    ASSERT_EQ(run_program({LORQUITH_BINARY}, options).exit_status, 0);
  }
  std::vector<pid_t> viewers;
  for (int32_t run = 0; run < 24; ++run) {
    const std::string object = run % 2 == 0 ? "cube" : "torus";
    // Between 4 and 11 loop frames, hence 5 to 12 files, the bounds checked below. Even runs draw
    // the cube and odd ones the torus, so runs of different objects and lengths compete for the
    // folder.
    const std::vector<std::pair<std::string, std::string>> env = {
        {"LORQUITH_DISPLAY", "none"}, {"LORQUITH_FRAMES", std::to_string(4 + run % 8)}, {"LORQUITH_RECORD", "frames"}};
    viewers.push_back(start_process({LORQUITH_BINARY}, clean_environment(env), [&] {
      // Sets up the viewer's own working directory and standard streams, with its output thrown
      // away. dup2 returns the descriptor it was asked to fill, hence the comparisons with 0, 1
      // and 2, and the chain stops at the first step that fails.
      const int name = open((folder + "/" + object + ".name").c_str(), O_RDONLY);
      const int nowhere = open("/dev/null", O_WRONLY);
      return chdir(folder.c_str()) == 0 && name >= 0 && nowhere >= 0 && dup2(name, STDIN_FILENO) == 0 &&
             dup2(nowhere, STDOUT_FILENO) == 1 && dup2(nowhere, STDERR_FILENO) == 2;
    }));
  }
  // Waiting starts after the last viewer has been launched, so that their runs can overlap. The
  // exit status has a meaning only if the process ended by itself, so WIFEXITED is asked first.
  for (const pid_t viewer : viewers) {
    int status = -1;
    ASSERT_EQ(waitpid(viewer, &status, 0), viewer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const std::vector<std::string> frames = folder_entries(folder + "/frames");
  ASSERT_GE(frames.size(), 5u);
  ASSERT_LE(frames.size(), 12u);
  // Frame 0 tells whose run is in the folder. If it is not the cube's, the torus is assumed, and
  // the loop checks that too, since it compares frame 0 again along with the rest.
  std::string object = read_file(folder + "/frames/" + frames[0]) == read_file(folder + "/alone-cube/" + frames[0])
                           ? "cube"
                           : "torus";
  for (size_t frame = 0; frame < frames.size(); ++frame) {
    // Names must count up from 0 without a gap, so a frame missing in the middle fails here.
    ASSERT_EQ(frames[frame], png_frame_name(static_cast<int64_t>(frame)));
    EXPECT_TRUE(read_file(folder + "/frames/" + frames[frame]) == read_file(folder + "/alone-" + object + "/" + frames[frame]))
        << frames[frame] << " is not of the " << object << "'s run";
  }
  EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"alone-cube", "alone-torus", "cube.name", "cube.v10", "frames",
                                               "torus.name", "torus.v10"}))
      << "no staging folder left";
}

// A folder reached through a link: the link stays, the folder it leads to gets the run.
TEST(RecordedRun, APngFolderThroughALinkKeepsTheLink) {
  // Both spellings matter because on Linux a closing slash makes the system follow the link, while
  // the bare name can also mean the link itself.
  for (const std::string path : {"link", "link/"}) {
    SCOPED_TRACE(path);
    const std::string folder = make_temp_directory();
    ASSERT_EQ(mkdir((folder + "/real").c_str(), 0777), 0);
    write_file(folder + "/real/notes.txt", "kept");
    ASSERT_EQ(symlink("real", (folder + "/link").c_str()), 0);
    const ViewerRun run = run_viewer({{"LORQUITH_RECORD", path}}, 2, folder);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    struct stat link {};
    // lstat looks at the link itself; stat would follow it and report the folder.
    ASSERT_EQ(lstat((folder + "/link").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(folder_entries(folder + "/real"),
              (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png", "notes.txt"}));
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"cube.v10", "link", "real"}));
  }
}

// The bytes of a recording: the GIF's, or each frame's in order.
std::vector<std::string> recorded_bytes(const std::string& folder, const std::string& name) {
  struct stat found {};
  // A path that is not a folder gives a single entry, the file's bytes, so one comparison serves
  // both kinds of recording.
  if (stat((folder + "/" + name).c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) return {read_file(folder + "/" + name)};
  std::vector<std::string> frames;
  for (const std::string& frame : folder_entries(folder + "/" + name)) frames.push_back(read_file(folder + "/" + name + "/" + frame));
  return frames;
}

// What the path held before, an earlier whole recording, stays as it was.
TEST(RecordedRun, ADiskThatFillsUpLosesTheRecordingButNotTheRun) {
  const struct {
    std::string name;
    bool earlier;  // an earlier recording is there
  } cases[] = {{"run.gif", false}, {"frames", false}, {"run.gif", true}, {"frames", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.earlier ? " over an earlier recording" : ""));
    const std::string folder = make_temp_directory();
    std::vector<std::string> entries_before{"cube.v10"}, recording_before;
    if (c.earlier) {
      // Three frames here against ten in the failing run, so if the new run replaced any of the
      // earlier recording, the bytes or the number of frames would differ.
      ASSERT_EQ(run_viewer({{"LORQUITH_RECORD", c.name}}, 3, folder).result.exit_status, 0);
      entries_before = folder_entries(folder);
      recording_before = recorded_bytes(folder, c.name);
    }
    ViewerRun run;
    {
      // Inherited by the viewer: its files can grow to 2 kB only, which the first
      // few frames fit into and later ones do not.
      FileSizeLimit limit(2000);
      // run_viewer writes cube.v10 while the limit is on, so the object file itself has to fit
      // into the 2000 bytes.
      run = run_viewer({{"LORQUITH_RECORD", c.name}}, 10, folder);
    }
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_NE(run.result.out.find("Lorquith 2"), std::string::npos);
    EXPECT_NE(run.result.err.find("lorquith: cannot record to " + c.name + ": "), std::string::npos) << run.result.err;
    // Without an earlier recording just cube.v10 may remain: no partial GIF, no frames folder and
    // no temporary entry.
    EXPECT_EQ(folder_entries(run.folder), entries_before);
    if (!c.earlier) continue;
    EXPECT_TRUE(recorded_bytes(folder, c.name) == recording_before) << "the earlier recording, byte for byte";
  }
}

}  // namespace
