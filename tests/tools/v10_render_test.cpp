// v10 render against the viewer's own recording of the same file, its plain GIF,
// its default length, and the outputs and inputs it refuses.
#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "scene/scene.h"
#include "support/recorded_media.h"
#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

// Runs v10 render on small object files and holds its PNG frames and GIFs against the viewer's own
// recordings, against each other, and against lengths worked out from the display's timing. A
// typical test writes an object into a temporary folder, runs one or both programs with that
// folder as working directory, then reads the results back with read_png, decode_gif and
// folder_entries. Listing the folders matters as much as the pictures, since it shows whether
// staging files were left or old files lost. The last tests cover refused input, refused outputs
// and writes that fail midway.
constexpr int32_t pixel_count = display_width * display_height;

// The viewer itself, headless, recording to the given path in the folder.
RunResult viewer(const std::string& folder, const std::string& object, int frames, const std::string& record) {
  // The object's name is typed on standard input, and everything else is steered through the
  // environment. With the folder as working directory, both the object and the recording can be
  // given as plain relative names.
  RunOptions options;
  options.stdin_bytes = object + "\n";
  options.working_directory = folder;
  options.env = {{"LORQUITH_DISPLAY", "none"},
                 {"LORQUITH_FRAMES", std::to_string(frames)},
                 {"LORQUITH_RECORD", record}};
  return run_program({LORQUITH_BINARY}, options);
}

std::string sample(const std::string& name) { return read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + name); }

// Turns palette indices into three bytes a pixel, so that a PNG frame can be compared with a
// decoded GIF frame: index 5 copies palette bytes 15 to 17. An image that does not have exactly
// pixel_count indices comes back all black, because the loop never starts.
std::vector<uint8_t> as_rgb(const PngImage& image) {
  std::vector<uint8_t> rgb(pixel_count * 3);
  for (int32_t i = 0; i < pixel_count && image.indices.size() == pixel_count; ++i) {
    std::memcpy(&rgb[i * 3], &image.palette[image.indices[i] * 3], 3);
  }
  return rgb;
}

// Pads to five digits, so frame 7 is frame-00007.png and sorting by name keeps the frames in
// order. Any int fits the buffer: the longest takes 11 characters, 22 bytes with the rest of the
// name and the final zero.
std::string frame_name(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", frame);
  return name;
}

std::vector<std::string> frame_names(int frames) {
  std::vector<std::string> names;
  for (int frame = 0; frame < frames; ++frame) names.push_back(frame_name(frame));
  return names;
}

// One refresh lasts dots_per_refresh / dot_clock_hz seconds. Multiplying before the division keeps
// the fraction of each refresh, so only the final result is rounded down; rounding one refresh
// first and multiplying afterwards would drift further with every frame.
int64_t hundredths_of_refreshes(int64_t refreshes) { return refreshes * dots_per_refresh * 100 / dot_clock_hz; }

// ---- Against the viewer --------------------------------------------------------

struct RenderRun {
  const char* name;
  std::string bytes;
  int frames;  // drawn by v10 render; the viewer is pressed a key after one loop frame fewer
};

std::vector<RenderRun> runs_to_compare() {
  return {
      {"torus.v10", sample("torus.v10"), 2},  // the least the viewer draws: the first frame and one loop frame
      {"torus.v10", sample("torus.v10"), 175},  // past angle_y's fall from 1020 to 0
      {"prism.v10", sample("prism.v10"), 12},
      // A face of 2 corners takes vertex 0 as its third; a vertex no face uses still widens the boxes.
      {"odd.v10", v10_bytes({4, 150, 0, 0, 0, 150, 0, 0, 0, 150, 300, 300, 300, 2, 2, 0, 1, 0, 3, 0, 1, 2, 0}), 9},
      {"empty.v10", v10_bytes({0, 0}), 3},
  };
}

TEST(V10Render, PngFramesAreTheViewersOwnFrames) {
  for (const RenderRun& run : runs_to_compare()) {
    SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(run.frames) + " frames");
    const std::string folder = make_temp_directory();
    write_file(folder + "/" + run.name, run.bytes);
    // The count passed is one less because the viewer draws its first frame before the loop
    // frames: for run.frames of 12 it is given 11, and both programs should then produce 12
    // pictures.
    const RunResult shown = viewer(folder, run.name, run.frames - 1, "viewer");
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    // Into a folder that holds something else already: it stays.
    mkdir((folder + "/render").c_str(), 0777);
    write_file(folder + "/render/notes.txt", "kept");
    const RunResult rendered = run_v10({"render", run.name, "--frames", std::to_string(run.frames), "--png", "render"}, folder);
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    EXPECT_EQ(rendered.err, "");

    const std::vector<std::string> names = frame_names(run.frames);
    // Fatal, so the loop below does not go on to read frames that were never written.
    ASSERT_EQ(folder_entries(folder + "/viewer"), names);
    std::vector<std::string> with_notes = names;
    // Appended without sorting, since n comes after the f of every frame name.
    with_notes.push_back("notes.txt");
    ASSERT_EQ(folder_entries(folder + "/render"), with_notes) << "no staging folder left";
    for (const std::string& name : names) {
      const PngImage expected = read_png(folder + "/viewer/" + name);
      const PngImage got = read_png(folder + "/render/" + name);
      EXPECT_TRUE(got.indexed_8_bit) << name;
      // Palette and indices are compared separately, not as final colours: two images that look
      // alike but number their colours differently would fail.
      EXPECT_EQ(got.palette, expected.palette) << name;
      EXPECT_TRUE(got.indices == expected.indices) << name;
    }
  }
}

TEST(V10Render, GifWithFadesIsTheViewersOwnRecording) {
  for (const RenderRun& run : runs_to_compare()) {
    SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(run.frames) + " frames");
    const std::string folder = make_temp_directory();
    write_file(folder + "/" + run.name, run.bytes);
    const RunResult shown = viewer(folder, run.name, run.frames - 1, "viewer.gif");
    ASSERT_EQ(shown.exit_status, 0) << shown.err;
    const RunResult rendered =
        run_v10({"render", run.name, "--frames", std::to_string(run.frames), "--fades", "--gif", "render.gif"}, folder);
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    std::vector<std::string> expected_entries{run.name, "render.gif", "viewer.gif"};
    // The object's name may fall on either side of the two GIFs, as empty.v10 and torus.v10 do, so
    // the expected list has to be sorted.
    std::sort(expected_entries.begin(), expected_entries.end());
    EXPECT_EQ(folder_entries(folder), expected_entries) << "no staging folder left";
    const std::vector<GifFrame> expected = decode_gif(folder + "/viewer.gif");
    const std::vector<GifFrame> got = decode_gif(folder + "/render.gif");
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size());
    // The decoded frames are compared, not the bytes of the files. The sizes are already known to
    // be equal, so neither list is read past its end.
    for (size_t frame = 0; frame < got.size(); ++frame) EXPECT_TRUE(got[frame] == expected[frame]) << "GIF frame " << frame;
  }
}

// Without the fades: every drawn frame for one refresh under the full colours,
// sampled as the recorder samples, from the first frame to the last.
TEST(V10Render, PlainGifShowsTheFramesAtTheViewersSpeed) {
  // Enough frames for several of the recorder's batches, compressed on threads of their own.
  const int frames = 120;
  const std::string folder = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  // The PNG frames of the same length serve as the reference: they hold every drawn frame, while
  // the GIF shows only some of them.
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", std::to_string(frames), "--png", "frames"}, folder).exit_status, 0);
  const RunResult rendered = run_v10({"render", "cube.v10", "--frames", std::to_string(frames), "--gif", "cube.gif"}, folder);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;

  std::vector<std::vector<uint8_t>> drawn;
  for (const std::string& name : frame_names(frames)) drawn.push_back(as_rgb(read_png(folder + "/frames/" + name)));
  const std::vector<GifFrame> gif = decode_gif(folder + "/cube.gif");
  ASSERT_FALSE(gif.empty());
  EXPECT_TRUE(gif.front().rgb == drawn.front()) << "starts on the first frame, in full colour";
  EXPECT_TRUE(gif.back().rgb == drawn.back()) << "ends on the last";
  // Each GIF frame is the drawn frame on the display at its start.
  int64_t start = 0;
  for (size_t f = 0; f < gif.size(); ++f) {
    // Turns the time in hundredths of a second back into a refresh number, the inverse of
    // hundredths_of_refreshes, and since each drawn frame lasts one refresh it is also the index
    // into drawn. At about 70 refreshes a second, starts of 2, 4 and 6 hundredths fall in
    // refreshes 1, 2 and 4, so frame 3 is not shown.
    const int64_t refresh = start * dot_clock_hz / (100 * dots_per_refresh);
    // The last GIF frame is exempt because it has to be the last drawn frame, checked above,
    // whichever refresh it starts in.
    if (f + 1 < gif.size()) {
      EXPECT_TRUE(gif[f].rgb == drawn[refresh]) << "GIF frame " << f << ", refresh " << refresh;
    }
    start += gif[f].delay;
  }
  // GIF delays are whole hundredths, so the total may differ from the exact time, but by no more
  // than one hundredth over the whole run: rounding must not add up from frame to frame.
  EXPECT_NEAR(static_cast<double>(start), static_cast<double>(hundredths_of_refreshes(frames)), 1.0);
}

// The viewer always draws one loop frame before its first key test, so one frame
// with the fades is the first frame alone: faded in from black, in full colour
// at the fade-in's last step, faded out to black.
TEST(V10Render, OneFrameWithTheFadesIsTheFirstFrameAlone) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", "1", "--png", "frames"}, folder).exit_status, 0);
  const RunResult rendered = run_v10({"render", "cube.v10", "--frames", "1", "--fades", "--gif", "cube.gif"}, folder);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
  const std::vector<uint8_t> first = as_rgb(read_png(folder + "/frames/" + frame_name(0)));
  const std::vector<GifFrame> gif = decode_gif(folder + "/cube.gif");
  // The least that can show the sequence: black, the full picture, black again.
  ASSERT_GE(gif.size(), 3u);
  const std::vector<uint8_t> black(pixel_count * 3, 0);
  EXPECT_TRUE(gif.front().rgb == black);
  EXPECT_TRUE(gif.back().rgb == black);
  int64_t length = 0;
  bool shown_in_full = false;
  for (const GifFrame& frame : gif) {
    length += frame.delay;
    // One exact match is enough. Frames caught during a fade have darker colours and do not equal
    // the PNG's.
    shown_in_full = shown_in_full || frame.rgb == first;
  }
  EXPECT_TRUE(shown_in_full) << "the first frame in the full colours, and no loop frame";
  // Each fade takes 64 refreshes and the frame itself one, 129 in all.
  EXPECT_NEAR(static_cast<double>(length), static_cast<double>(hundredths_of_refreshes(1 + 2 * 64)), 1.0);
}

TEST(V10Render, DefaultLengthLoopsWhereTheAnglesAlmostReturn) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/tetra.v10", sample("tetra.v10"));
  const RunResult rendered = run_v10({"render", "tetra.v10", "--png", "frames"}, folder);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
  // The folder did not exist before the run, so the number of its entries is the number of frames
  // drawn.
  const int frames = static_cast<int>(folder_entries(folder + "/frames").size());
  EXPECT_EQ(frames, 512);
  // The frame that would follow the last: angle_x and angle_z back at 0, angle_y
  // one step before its fall to 0, so the first frame comes back one angle_y step early.
  angle_x = angle_y = angle_z = 0;
  for (int frame = 0; frame < frames; ++frame) advance_angles();
  EXPECT_EQ(angle_x, 0);
  EXPECT_EQ(angle_y, 1020);
  EXPECT_EQ(angle_z, 0);
}

// ---- What the files hold ---------------------------------------------------------

// The summary line: "NAME: F frames[ with the fades], R refreshes in I images, S s, WxH".
TEST(V10Render, SaysHowManyRefreshesAndHowManyImagesTheGifHolds) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/torus.v10", sample("torus.v10"));
  struct Case {
    std::vector<std::string> arguments;
    int64_t refreshes;
  };
  // Fades add 64 refreshes at each end, so 40 frames become 168 refreshes. The last case gives no
  // length and so checks the default of 512.
  const Case cases[] = {
      {{"--frames", "40"}, 40},
      {{"--frames", "40", "--fades"}, 40 + 2 * 64},
      {{"--frames", "1", "--fades"}, 1 + 2 * 64},
      {{}, 512},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"render", "torus.v10", "--gif", "t.gif"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(std::to_string(c.refreshes) + " refreshes");
    const RunResult rendered = run_v10(arguments, folder);
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const std::vector<GifFrame> gif = decode_gif(folder + "/t.gif");
    int64_t length = 0;
    for (const GifFrame& frame : gif) length += frame.delay;
    const int64_t hundredths = hundredths_of_refreshes(c.refreshes);
    char seconds[32];
    // The hundredths are padded to two digits: 205 prints as 2.05 s, where without the padding it
    // would read 2.5 s.
    std::snprintf(seconds, sizeof seconds, "%lld.%02lld s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    // The comma before the count stops 40 from matching the tail of a larger number, and the line
    // end after the size makes sure that nothing follows it.
    EXPECT_NE(rendered.out.find(", " + std::to_string(c.refreshes) + " refreshes in " + std::to_string(gif.size()) +
                                " images, " + seconds + ", 320x200\n"),
              std::string::npos)
        << rendered.out;
    // A refresh lasts roughly 1.4 hundredths of a second, less than the shortest delay used, so
    // there must be fewer images than refreshes.
    EXPECT_LT(gif.size(), static_cast<size_t>(c.refreshes)) << "delays of 2 hundredths at least";
    EXPECT_NEAR(static_cast<double>(length), static_cast<double>(hundredths), 1.0);
  }
}

// Each file pixel is the display pixel it enlarges, for the GIF and the PNG frames alike.
TEST(V10Render, ScaleAndAspectEnlargeEveryPixelExactly) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  const int frames = 6;
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", std::to_string(frames), "--png", "plain"}, folder).exit_status, 0);
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", std::to_string(frames), "--gif", "plain.gif"}, folder).exit_status,
            0);
  // The unscaled GIF is decoded once and serves every case below, while big.gif and the folder big
  // are written anew by each.
  const std::vector<GifFrame> plain_gif = decode_gif(folder + "/plain.gif");
  struct Case {
    std::vector<std::string> arguments;
    int32_t across, down;  // file pixels per display pixel
  };
  // For 4:3 each display pixel becomes 5 by 6 file pixels: 320 x 5 by 200 x 6 is 1600 by 1200,
  // which is exactly 4:3. A scale of 2 on top doubles both, to 3200 by 2400.
  const Case cases[] = {
      {{"--scale", "1"}, 1, 1},
      {{"--scale", "2"}, 2, 2},
      {{"--scale", "3"}, 3, 3},
      {{"--aspect", "1:1"}, 1, 1},
      {{"--aspect", "4:3"}, 5, 6},
      {{"--aspect", "4:3", "--scale", "2"}, 10, 12},
  };
  for (const Case& c : cases) {
    std::string options;
    for (const std::string& argument : c.arguments) options += argument + " ";
    SCOPED_TRACE(options);
    const int32_t width = display_width * c.across, height = display_height * c.down;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> gif_arguments{"render", "cube.v10", "--frames", std::to_string(frames), "--gif", "big.gif"};
    gif_arguments.insert(gif_arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult gif_run = run_v10(gif_arguments, folder);
    ASSERT_EQ(gif_run.exit_status, 0) << gif_run.err;
    EXPECT_NE(gif_run.out.find(", " + size + "\n"), std::string::npos) << gif_run.out;
    std::vector<std::string> png_arguments{"render", "cube.v10", "--frames", std::to_string(frames), "--png", "big"};
    png_arguments.insert(png_arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult png_run = run_v10(png_arguments, folder);
    ASSERT_EQ(png_run.exit_status, 0) << png_run.err;
    EXPECT_NE(png_run.out.find(", " + size + "\n"), std::string::npos) << png_run.out;

    const std::vector<GifFrame> big_gif = decode_gif(folder + "/big.gif");
    ASSERT_EQ(big_gif.size(), plain_gif.size());
    for (size_t f = 0; f < big_gif.size(); ++f) {
      // The size is checked before any pixel is read, because the offsets below are computed from
      // width and height.
      ASSERT_EQ(big_gif[f].width, width);
      ASSERT_EQ(big_gif[f].height, height);
      EXPECT_EQ(big_gif[f].delay, plain_gif[f].delay);
      // Mismatches are counted and checked once per frame. An expectation for each pixel could
      // print millions of lines at the largest size.
      size_t wrong = 0;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          // Whole-number division maps a block of file pixels to one display pixel: with 6 down,
          // rows 6 to 11 all read display row 1. Any smoothing or shift by a pixel would show up
          // as a mismatch.
          const size_t from = (static_cast<size_t>(y / c.down) * display_width + x / c.across) * 3;
          const size_t to = (static_cast<size_t>(y) * width + x) * 3;
          wrong += std::memcmp(&big_gif[f].rgb[to], &plain_gif[f].rgb[from], 3) != 0;
        }
      }
      EXPECT_EQ(wrong, 0u) << "GIF frame " << f;
    }
    for (const std::string& name : frame_names(frames)) {
      const PngImage small = read_png(folder + "/plain/" + name);
      const PngImage big = read_png(folder + "/big/" + name);
      ASSERT_EQ(big.width, width);
      ASSERT_EQ(big.height, height);
      EXPECT_EQ(big.palette, small.palette);
      size_t wrong = 0;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          // For PNG the index itself must be repeated. Together with the unchanged palette this
          // means that enlarging brings in no new colours.
          wrong += big.indices[static_cast<size_t>(y) * width + x] !=
                   small.indices[static_cast<size_t>(y / c.down) * display_width + x / c.across];
        }
      }
      EXPECT_EQ(wrong, 0u) << name;
    }
  }
}

TEST(V10Render, WritesTheGifToStandardOutput) {
  const std::string folder = make_temp_directory();
  const std::string temporary = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", "30", "--fades", "--gif", "file.gif"}, folder).exit_status, 0);
  RunOptions options;
  options.working_directory = folder;
  // Points temporary files at an empty folder of the test's own, so that anything the program
  // leaves there can be seen afterwards.
  options.env = {{"TMPDIR", temporary}};
  const RunResult piped =
      run_program({V10_BINARY, "render", "cube.v10", "--frames", "30", "--fades", "--gif", "-"}, options);
  ASSERT_EQ(piped.exit_status, 0) << piped.err;
  // Standard output must carry the GIF and nothing else, since a summary line mixed in would
  // corrupt it.
  EXPECT_TRUE(piped.out == read_file(folder + "/file.gif")) << "the same bytes";
  // With the GIF on standard output the summary moves to standard error. A result of 0 from rfind
  // means that the text starts with this line; 158 is 30 frames plus two fades of 64.
  EXPECT_EQ(piped.err.rfind("standard output: 30 frames with the fades, 158 refreshes in ", 0), 0u) << piped.err;
  EXPECT_TRUE(folder_entries(temporary).empty()) << "no staging folder left";
  EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"cube.v10", "file.gif"}));
}

// On one core the recorder compresses each frame as it comes; on more, batches
// on threads: the same bytes either way, batches past the first and the fades'
// own colours included.
TEST(V10Render, AGifRenderedOnOneCoreIsTheSameFile) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/torus.v10", sample("torus.v10"));
  const std::vector<std::string> arguments = {"render", "torus.v10", "--frames", "300", "--fades", "--gif"};
  std::vector<std::string> on_every_core = arguments, on_one_core = arguments;
  on_every_core.push_back("every.gif");
  on_one_core.push_back("one.gif");
  ASSERT_EQ(run_v10(on_every_core, folder).exit_status, 0);

  // The child inherits the affinity: this thread's own core alone for that run.
  cpu_set_t allowed, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  CPU_ZERO(&one);
  const int core = sched_getcpu();
  CPU_SET(core >= 0 ? core : 0, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const RunResult one_run = run_v10(on_one_core, folder);
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  ASSERT_EQ(one_run.exit_status, 0) << one_run.err;

  const std::string every = read_file(folder + "/every.gif");
  EXPECT_GT(every.size(), 100000u);
  EXPECT_TRUE(read_file(folder + "/one.gif") == every) << "the same bytes";
}

// A folder of frames holds exactly the last run's frames, whatever ran there before.
TEST(V10Render, APngFolderHoldsOnlyThisRunsFrames) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  ASSERT_EQ(run_v10({"render", "cube.v10", "--frames", "12", "--png", "frames"}, folder).exit_status, 0);
  // What this program does not name as a frame stays.
  const std::vector<std::string> others = {"frame-7.png", "frame-00005.png.bak", "frame-100000.PNG", "notes.txt"};
  for (const std::string& name : others) write_file(folder + "/frames/" + name, "kept");
  // This one has a frame's name but is a folder, and it must stay too.
  mkdir((folder + "/frames/frame-00020.png").c_str(), 0777);
  const RunResult rendered = run_v10({"render", "cube.v10", "--frames", "3", "--png", "frames"}, folder);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
  // Frames 3 to 11 of the earlier run have to be gone, while frames 0 to 2 were written again.
  std::vector<std::string> expected = frame_names(3);
  expected.insert(expected.end(), others.begin(), others.end());
  expected.push_back("frame-00020.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(folder + "/frames"), expected);
}

// ---- Refusals --------------------------------------------------------------------

// The viewer's own line for a file it refuses, without its lead and full stop.
std::string viewers_reason(const std::string& folder, const std::string& name) {
  // No loop frames and no recording are asked for, as only the message printed on standard output
  // matters here.
  const RunResult shown = viewer(folder, name, 0, "");
  const std::string lead = "Cannot load .V10 object file " + name + ": ";
  const size_t at = shown.out.find(lead);
  // Returned as text and not reported as a failure here. The caller will not find it in the
  // renderer's message, so its check fails and prints this instead.
  if (at == std::string::npos) return "(the viewer did not refuse it: " + shown.out + ")";
  // The end is a full stop followed by a line break, so a full stop inside the reason does not cut
  // it short.
  const size_t end = shown.out.find(".\n", at);
  return shown.out.substr(at + lead.size(), end - at - lead.size());
}

TEST(V10Render, RefusesWhatTheViewerRefusesWithItsReason) {
  const std::string folder = make_temp_directory();
  // The first file promises 5 vertices but holds three numbers, enough for one. The second
  // announces 601 vertices and stops there. The third has vertices 0 to 2 and a face that names
  // corner 3.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"short.v10", v10_bytes({5, 1, 2, 3})},
      {"crowded.v10", v10_bytes({601})},
      {"astray.v10", v10_bytes({3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 3, 0, 1, 3, 0})},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    write_file(folder + "/" + name, bytes);
    // The expected text is taken from the viewer at run time and not written out here, so the two
    // programs must agree even when the wording changes.
    const std::string reason = viewers_reason(folder, name);
    const RunResult rendered = run_v10({"render", name, "--gif", "out.gif"}, folder);
    EXPECT_EQ(rendered.exit_status, 2);
    EXPECT_NE(rendered.err.find("v10: " + name + ": the viewer refuses it: " + reason), std::string::npos)
        << rendered.err << "\nthe viewer: " << reason;
    const std::vector<std::string> entries = folder_entries(folder);
    // Only out.gif is looked for, since the folder gathers the object files of the earlier rounds.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "out.gif"), 0) << "nothing written";
  }
}

TEST(V10Render, RefusesBadArgumentsAndOutputsAndLeavesNothingBehind) {
  const std::string folder = make_temp_directory();
  write_file(folder + "/cube.v10", sample("cube.v10"));
  write_file(folder + "/plain", "not a folder");
  mkdir((folder + "/taken.gif").c_str(), 0777);
  // Opening a named pipe for writing normally waits until someone reads from it, and nobody does
  // here, so the program has to turn it down before opening it or the test would hang.
  mkfifo((folder + "/pipe.gif").c_str(), 0666);
  // Taken once all the fixtures are in place. Every case runs in this same folder and must leave
  // this exact list, so a leftover from one case would also fail those after it.
  const std::vector<std::string> before = folder_entries(folder);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"missing.v10", "--gif", "out.gif"}, "v10: missing.v10: cannot be read: No such file or directory"},
      {{"cube.v10", "--gif", "out.gif", "--png", "frames"}, "--gif excludes --png"},
      {{"cube.v10"}, "v10: render: give one of --gif OUT and --png DIR"},
      {{"cube.v10", "--png", "frames", "--fades"}, "--fades requires --gif"},
      {{"cube.v10", "--frames", "0", "--gif", "out.gif"}, "--frames"},
      {{"cube.v10", "--frames", "many", "--gif", "out.gif"}, "--frames"},
      {{"cube.v10", "--gif", "missing/out.gif"}, "v10: missing/out.gif: cannot write in its folder: No such file"},
      {{"cube.v10", "--gif", "plain/out.gif"}, "v10: plain/out.gif: cannot write in its folder: Not a directory"},
      {{"cube.v10", "--gif", "taken.gif"}, "v10: taken.gif: cannot be written: it is a folder"},
      {{"cube.v10", "--gif", "pipe.gif"}, "v10: pipe.gif: cannot be written: it is a named pipe, not a regular file"},
      {{"cube.v10", "--png", "plain"}, "v10: plain: cannot be written: it exists and is not a folder"},
      {{"cube.v10", "--png", "missing/frames"}, "v10: missing/frames: cannot be made: No such file"},
      {{"cube.v10", "--png", "-"}, "v10: -: PNG frames go into a folder, not to standard output"},
      {{"cube.v10", "--gif", "out.gif", "--scale", "0"}, "--scale"},
      {{"cube.v10", "--gif", "out.gif", "--scale", "9"}, "--scale"},
      {{"cube.v10", "--gif", "out.gif", "--scale", "1.5"}, "--scale"},
      {{"cube.v10", "--gif", "out.gif", "--aspect", "16:9"}, "--aspect"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"render"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.error);
    const RunResult rendered = run_v10(arguments, folder);
    EXPECT_EQ(rendered.exit_status, 2);
    EXPECT_NE(rendered.err.find(c.error), std::string::npos) << rendered.err;
    EXPECT_EQ(folder_entries(folder), before);
  }
  struct stat pipe_state {};
  // The listing compares names only and would not notice a regular file put in the pipe's place,
  // so the type is checked as well.
  ASSERT_EQ(stat((folder + "/pipe.gif").c_str(), &pipe_state), 0);
  EXPECT_TRUE(S_ISFIFO(pipe_state.st_mode)) << "never replaced";
}

TEST(V10Render, AWriteThatFailsKeepsWhatWasThereBefore) {
  const struct {
    const char* option;
    const char* output;
    const char* old_file;  // what was there before, in the output's place
    std::string old_bytes;
  } cases[] = {{"--gif", "out.gif", "out.gif", "GIF89a, an earlier picture"},
               {"--png", "frames", "frames/frame-00000.png", "\x89PNG\r\n\x1a\n, an earlier picture"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string folder = make_temp_directory();
    write_file(folder + "/torus.v10", sample("torus.v10"));
    mkdir((folder + "/frames").c_str(), 0777);
    write_file(folder + "/" + c.old_file, c.old_bytes);
    const std::vector<std::string> before = folder_entries(folder);
    RunResult rendered;
    {
      FileSizeLimit limit(2'000);  // less than any one frame
      rendered = run_v10({"render", "torus.v10", "--frames", "100", c.option, c.output}, folder);
    }
    EXPECT_EQ(rendered.exit_status, 2);
    // In the output's own name, with the reason; the staging place is never shown.
    EXPECT_EQ(rendered.err, std::string("v10: ") + c.output + ": writing failed: File too large; nothing was written\n");
    EXPECT_EQ(folder_entries(folder), before) << "no staging folder left";
    EXPECT_EQ(read_file(folder + "/" + c.old_file), c.old_bytes);
    if (std::string(c.option) == "--png") {
      EXPECT_EQ(folder_entries(folder + "/frames"), std::vector<std::string>{"frame-00000.png"});
    }
  }
}

}  // namespace

#endif
