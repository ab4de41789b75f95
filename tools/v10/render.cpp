// v10 render: the viewer's own frames, drawn headless, as an animated GIF (to a
// file or standard output) or a folder of indexed PNG files, each pixel drawn
// as one or enlarged to a block.
//
// The run is the viewer's: the same emulated PC, with a host that hands what
// the display shows to the viewer's own recorder, on virtual time. With the
// fades, and for PNG frames, it is the viewer's show_object after the
// dialogue, ended by the keyboard's script after the last frame, so the files
// are the ones LORQUITH_RECORD writes. Without the fades the palette is set at
// once and each frame shows for one refresh.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/run_demo.h"
#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "outputs.h"
#include "progress.h"
#include "scene/file_kind.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "record/recorder.h"
#include "record/recording_host.h"
#include "files/replacing_file.h"
#include "pc/dac.h"
#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "pc/start_run.h"
#include "raster/frame.h"
#include "scene/object_file.h"
#include "vga/display.h"
#include "vga/fades.h"

namespace {

constexpr const char* staging_pattern = "/.v10-render-XXXXXX";

// Each display pixel as the file draws it: scale x scale, or 5 x 6 per unit at 4:3.
RecorderOptions drawn_pixel(const RenderOptions& options) {
  const bool four_by_three = options.aspect == "4:3";
  RecorderOptions shape;
  shape.pixel_width = options.scale * (four_by_three ? 5 : 1);
  shape.pixel_height = options.scale * (four_by_three ? 6 : 1);
  return shape;
}

// The size of the file's pictures, as "1600x1200".
std::string picture_size(const RenderOptions& options) {
  const RecorderOptions shape = drawn_pixel(options);
  return std::to_string(display_width * shape.pixel_width) + "x" + std::to_string(display_height * shape.pixel_height);
}

bool is_folder(const std::string& path) {
  struct stat found {};
  return stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode);
}

bool exists(const std::string& path) {
  struct stat found {};
  return lstat(path.c_str(), &found) == 0;
}

// A private folder of our own beside the output (for standard output, in the
// temporary folder): the recorder writes there, and only a complete recording
// is moved into place. Its name is ours alone and never shown.
bool make_staging_folder(const std::string& parent, std::string& staging, std::string& reason) {
  std::string pattern = parent + staging_pattern;
  if (!create_temporary_folder(pattern)) {
    reason = std::string("cannot write in its folder: ") + std::strerror(errno);
    return false;
  }
  staging = pattern;
  return true;
}

// The viewer's run from its loaded object: frames 0 .. frames - 1 drawn, the
// key pressed at the test after the last. The loop draws a frame before its
// first key test, so a PNG recording of one frame sees that loop frame too; the
// recorder writes only the frames asked for.
void run_viewer_frames(Host& host, int64_t frames) {
  start_run(&host, frames > 1 ? frames - 1 : 0);
  show_object();
  bios_set_video_mode(video_mode_text);
}

// One frame with the fades: the viewer's first frame and fade-in, then its fade-out.
void run_first_frame_with_fades(Host& host) {
  start_run(&host, -1);
  show_first_frame();
  fade_out(1);
  bios_set_video_mode(video_mode_text);
}

// Without the fades: the full palette from the start, each frame ended by a key
// test, so each shows for one refresh; the last ends with the graphics mode.
void run_plain_frames(Host& host, int64_t frames) {
  start_run(&host, -1);
  begin_display(builtin_palette);
  for (int64_t frame = 0; frame < frames; ++frame) {
    draw_next_frame();
    if (frame + 1 < frames) console_key_waiting();
  }
  bios_set_video_mode(video_mode_text);
}

// The recording host, with each frame drawn counted on the progress line.
class CountingHost : public RecordingHost {
 public:
  CountingHost(View& recorder, int64_t frames, std::string finishing)
      : RecordingHost(recorder), frames_(frames), finishing_(std::move(finishing)) {}
  void frame_finished(const uint8_t* indices) override {
    RecordingHost::frame_finished(indices);
    if (drawn_ < frames_) ++drawn_;
    progress_steps(drawn_, frames_);
  }
  void graphics_ended(int64_t end_time_dots) override {
    progress_stage(finishing_);
    RecordingHost::graphics_ended(end_time_dots);
  }

 private:
  int64_t frames_, drawn_ = 0;
  std::string finishing_;
};

// Records to the path; false when the recorder could not start. A failure on
// the way is left in the summary, and the recorder removes what it wrote.
enum class Run { viewer_frames, viewer_frames_with_fades, plain_frames };

bool record(const std::string& recording_path, int64_t frames, Run run, const std::string& out,
            const RenderOptions& options, RecordingSummary& summary) {
  std::string why;
  uint8_t palette[768];
  widen_palette(builtin_palette, palette);
  RecorderOptions shape = drawn_pixel(options);
  shape.summary = &summary;
  shape.most_frames = frames;
  std::unique_ptr<View> recorder = make_recorder(recording_path, palette, why, shape);
  if (!recorder || !recorder->begin(why)) {
    report_error(out, "cannot be written: " + (why.empty() ? std::string("the recording did not start") : why));
    return false;
  }
  progress_stage("drawing " + count_of(static_cast<size_t>(frames), "frame", "frames") + " of " +
                 picture_size(options) + " for " + shown_text(out));
  CountingHost host(*recorder, frames, "finishing " + shown_text(out));
  if (run == Run::plain_frames) {
    run_plain_frames(host, frames);
  } else if (run == Run::viewer_frames_with_fades && frames == 1) {
    run_first_frame_with_fades(host);
  } else {
    run_viewer_frames(host, frames);
  }
  machine_attach(nullptr);
  return true;
}

// Copies the finished file to standard output; false, reported, when it cannot.
bool copy_to_standard_output(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    report_error("standard output", std::string("cannot be written: ") + std::strerror(errno));
    return false;
  }
  // A reader that goes away is a failed write, reported, not a silent death
  // that would leave the staging folder behind.
  void (*old_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
  char buffer[1 << 16];
  bool copied = true;
  for (;;) {
    const ssize_t got = read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && copied;) {
      const ssize_t wrote = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      copied = wrote > 0;
      done += wrote > 0 ? wrote : 0;
    }
    if (!copied) break;
  }
  const int saved = errno;
  close(file);
  std::signal(SIGPIPE, old_handler);
  if (!copied) report_error("standard output", std::string("cannot be written: ") + std::strerror(saved));
  return copied;
}

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder == '/' ? folder : "/tmp";
}

int render_gif(const std::string& out, const RenderOptions& options) {
  const bool to_stdout = out == "-";
  const std::string shown_as = to_stdout ? "standard output" : out;
  std::string reason, staging, target = out;
  // Written through a link: the staging folder beside what it leads to.
  if ((!to_stdout && !follow_links(out, target, reason)) ||
      !make_staging_folder(to_stdout ? temporary_folder() : folder_of(target), staging, reason)) {
    report_error(shown_as, reason);
    return 2;
  }
  const std::string recording = staging + "/render.gif";
  RecordingSummary summary;
  const Run run = options.fades ? Run::viewer_frames_with_fades : Run::plain_frames;
  const bool recorded = record(recording, options.frames, run, shown_as, options, summary);
  // The recorder renames its file into place only once it is complete.
  if (recorded && (!summary.failure.empty() || !exists(recording))) {
    report_error(shown_as, "writing failed: " + summary.failure + "; nothing was written");
  }
  bool placed = recorded && summary.failure.empty() && exists(recording);
  if (placed && to_stdout) {
    placed = copy_to_standard_output(recording);
  } else if (placed && std::rename(recording.c_str(), target.c_str()) != 0) {
    report_error(out, std::string("cannot be written: ") + std::strerror(errno));
    placed = false;
  }
  remove_partial_folder(staging);
  progress_stop();
  if (!placed) return 2;
  if (options.quiet) return 0;
  const int64_t hundredths = summary.refreshes * dots_per_refresh * 100 / dot_clock_hz;
  // The GIF itself may be standard output: the summary goes to the other stream then.
  std::fprintf(to_stdout ? stderr : stdout, "%s: %lld frames%s, %lld refreshes in %lld images, %lld.%02lld s, %s\n",
               shown_text(shown_as).c_str(), static_cast<long long>(options.frames),
               options.fades ? " with the fades" : "",
               static_cast<long long>(summary.refreshes), static_cast<long long>(summary.images),
               static_cast<long long>(hundredths / 100), static_cast<long long>(hundredths % 100),
               picture_size(options).c_str());
  return 0;
}

// The recorder writes the frames into a folder of its own beside the output and
// puts them in its place in one step once complete.
int render_png(const std::string& folder, const RenderOptions& options) {
  const int64_t frames = options.frames;
  std::string reason, target;
  if (folder == "-") {
    report_error(folder, "PNG frames go into a folder, not to standard output");
    return 2;
  }
  if (!name_may_be(folder, file_kind_png, options.force, reason)) {
    report_error(folder, "cannot be written: " + reason);
    return 2;
  }
  if (!follow_links(without_trailing_slashes(folder), target, reason)) {
    report_error(folder, "cannot be written: " + reason);
    return 2;
  }
  if (exists(target) && !is_folder(target)) {
    report_error(folder, "cannot be written: it exists and is not a folder");
    return 2;
  }
  struct stat parent {};
  const bool parent_found = stat(folder_of(target).c_str(), &parent) == 0;
  if (!exists(target) && (!parent_found || !S_ISDIR(parent.st_mode))) {
    report_error(folder, std::string("cannot be made: ") + std::strerror(parent_found ? ENOTDIR : errno));
    return 2;
  }
  for (int64_t frame = 0; frame < frames && exists(target); ++frame) {
    if (!output_may_be(folder + "/" + png_frame_name(frame), file_kind_png, options.force, reason)) {
      report_error(folder + "/" + png_frame_name(frame), "cannot be written: " + reason);
      return 2;
    }
  }
  RecordingSummary summary;
  if (!record(folder, frames, Run::viewer_frames, folder, options, summary)) return 2;
  // On a failure the recorder removes every file it wrote: all or none are there.
  if (!summary.failure.empty() || summary.images < frames) {
    report_error(folder, "writing failed: " + summary.failure + "; nothing was written");
    return 2;
  }
  progress_stop();
  if (options.quiet) return 0;
  std::printf("%s: %lld frames, %s to %s, %s\n", shown_text(folder).c_str(), static_cast<long long>(frames),
              png_frame_name(0).c_str(), png_frame_name(frames - 1).c_str(), picture_size(options).c_str());
  return 0;
}

}  // namespace

int run_render(const std::string& file, const RenderOptions& options) {
  if (options.gif.empty() == options.png.empty()) {
    report_error("render", "give one of --gif OUT and --png DIR");
    return 2;
  }
  std::string reason;
  ObjectFile object;
  if (read_viewer_object(file, object, reason) != ObjectFileRead::whole) {
    report_error(file, reason);
    return 2;
  }
  if (!options.gif.empty() && options.gif != "-" && !output_may_be(options.gif, file_kind_gif, options.force, reason, file)) {
    report_error(options.gif, "cannot be written: " + reason);
    return 2;
  }
  start_fresh_run(reinterpret_cast<const unsigned char*>(object.bytes.data()), static_cast<int32_t>(object.bytes.size()));
  progress_start(!options.quiet);
  return options.gif.empty() ? render_png(options.png, options) : render_gif(options.gif, options);
}
