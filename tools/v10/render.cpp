// v10 render: the viewer's own frames, drawn headless, as an animated GIF or a
// folder of indexed PNG files.
//
// The run is the viewer's: the same emulated PC, with a host that hands what
// the display shows to the viewer's own recorder, on virtual time. With the
// fades, and for PNG frames, it is the viewer's show_object after the
// dialogue, ended by the keyboard's script after the last frame, so the files
// are the ones LORQUITH_RECORD writes. Without the fades the palette is set at
// once and each frame shows for one refresh.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/run_demo.h"
#include "commands.h"
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/transform.h"
#include "host/recorder.h"
#include "host/recording_host.h"
#include "host/replacing_file.h"
#include "pc/console_keyboard.h"
#include "pc/dac.h"
#include "pc/machine.h"
#include "pc/mode13h_timing.h"
#include "pc/pc.h"
#include "raster/frame.h"
#include "scene/object_file.h"
#include "vga/display.h"
#include "vga/fades.h"

namespace {

constexpr int32_t fade_steps = 64;
constexpr const char* staging_pattern = "/.v10-render-XXXXXX";

std::string frame_name(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(frame));
  return name;
}

bool is_folder(const std::string& path) {
  struct stat found {};
  return stat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode);
}

bool exists(const std::string& path) {
  struct stat found {};
  return lstat(path.c_str(), &found) == 0;
}

// A private folder of our own beside the output: the recorder writes there, and
// only a complete recording is moved into place.
bool make_staging_folder(const std::string& parent, std::string& staging, std::string& reason) {
  std::string pattern = parent + staging_pattern;
  if (!create_temporary_folder(pattern)) {
    reason = std::string("cannot write in its folder: ") + std::strerror(errno);
    return false;
  }
  staging = pattern;
  return true;
}

// Empties and removes the staging folder; what the recorder left there is ours.
void remove_staging_folder(const std::string& staging) {
  if (DIR* folder = opendir(staging.c_str())) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    for (const std::string& name : names) unlink((staging + "/" + name).c_str());
  }
  rmdir(staging.c_str());
  forget_partial_folder(staging);
}

// The viewer's run from its loaded object: frames 0 .. frames - 1 drawn, the
// key pressed at the test after the last. The loop draws a frame before its
// first key test, so a PNG recording of one frame sees that loop frame too; it
// stays in the staging folder.
void run_viewer_frames(int64_t frames) {
  console_keyboard_script(frames > 1 ? frames - 1 : 0);
  show_object();
  bios_set_video_mode(video_mode_text);
}

// One frame with the fades: the viewer's first frame and fade-in, then its fade-out.
void run_first_frame_with_fades() {
  show_first_frame();
  fade_out(1);
  bios_set_video_mode(video_mode_text);
}

// Without the fades: the full palette from the start, each frame ended by a key
// test, so each shows for one refresh; the last ends with the graphics mode.
void run_plain_frames(int64_t frames) {
  console_keyboard_script(-1);
  compute_normals();
  set_graphics_mode();
  set_palette(builtin_palette);
  prepare_frames();
  for (int64_t frame = 0; frame < frames; ++frame) {
    if (frame > 0) advance_angles();
    transform_vertices();
    rotate_normals();
    render_frame();
    if (frame + 1 < frames) console_key_waiting();
  }
  bios_set_video_mode(video_mode_text);
}

// Reads the file as the viewer's reader does; false, reported, when it refuses it.
bool read_viewer_object(const std::string& path, std::string& image) {
  std::string reason;
  int64_t file_size = 0;
  if (!read_object_file(path, image, file_size, reason)) {
    report_error(path, "cannot be read: " + reason);
    return false;
  }
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(image.data()), static_cast<int32_t>(image.size()), check);
  if (check.problem != object_whole) {
    char why[200];
    describe_object_problem(check, why, sizeof why);
    report_error(path, std::string("the viewer refuses it: ") + why);
    return false;
  }
  return true;
}

// Records into the staging folder; false when the recorder could not start. A
// failure on the way shows afterwards as missing files: the recorder reports it
// and removes what it wrote.
enum class Run { viewer_frames, viewer_frames_with_fades, plain_frames };

bool record(const std::string& recording_path, int64_t frames, Run run, const std::string& out) {
  std::string why;
  uint8_t palette[768];
  widen_palette(builtin_palette, palette);
  std::unique_ptr<View> recorder = make_recorder(recording_path, palette, why);
  if (!recorder || !recorder->begin(why)) {
    report_error(out, "cannot be written: " + (why.empty() ? std::string("the recording did not start") : why));
    return false;
  }
  RecordingHost host(*recorder);
  machine_attach(&host);
  if (run == Run::plain_frames) {
    run_plain_frames(frames);
  } else if (run == Run::viewer_frames_with_fades && frames == 1) {
    run_first_frame_with_fades();
  } else {
    run_viewer_frames(frames);
  }
  machine_attach(nullptr);
  return true;
}

int render_gif(const std::string& out, int64_t frames, bool fades) {
  std::string reason, staging;
  if (!make_staging_folder(folder_of(out), staging, reason)) {
    report_error(out, reason);
    return 2;
  }
  const std::string recording = staging + "/render.gif";
  const bool recorded = record(recording, frames, fades ? Run::viewer_frames_with_fades : Run::plain_frames, out);
  // The recorder renames its file into place only once it is complete.
  if (recorded && !exists(recording)) report_error(out, "writing failed; nothing was written");
  if (!recorded || !exists(recording)) {
    remove_staging_folder(staging);
    return 2;
  }
  if (std::rename(recording.c_str(), out.c_str()) != 0) {
    report_error(out, std::string("cannot be written: ") + std::strerror(errno));
    remove_staging_folder(staging);
    return 2;
  }
  remove_staging_folder(staging);
  const int64_t hundredths = (frames + (fades ? 2 * fade_steps : 0)) * dots_per_refresh * 100 / dot_clock_hz;
  std::printf("%s: %lld frames%s, %lld.%02lld s\n", out.c_str(), static_cast<long long>(frames),
              fades ? " with the fades" : "", static_cast<long long>(hundredths / 100),
              static_cast<long long>(hundredths % 100));
  return 0;
}

int render_png(const std::string& folder, int64_t frames) {
  std::string reason, staging;
  bool created = false;
  if (exists(folder) && !is_folder(folder)) {
    report_error(folder, "cannot be written: it exists and is not a folder");
    return 2;
  }
  if (!exists(folder)) {
    if (!create_partial_folder(folder)) {
      report_error(folder, std::string("cannot be made: ") + std::strerror(errno));
      return 2;
    }
    created = true;
  }
  auto give_up = [&]() {
    if (!staging.empty()) remove_staging_folder(staging);
    if (created) rmdir(folder.c_str());
    forget_partial_folder(folder);
    return 2;
  };
  if (!make_staging_folder(folder, staging, reason)) {
    report_error(folder, reason);
    return give_up();
  }
  if (!record(staging, frames, Run::viewer_frames, folder)) return give_up();
  // On a failure the recorder removes every file it wrote: all or none are there.
  for (int64_t frame = 0; frame < frames; ++frame) {
    if (!exists(staging + "/" + frame_name(frame))) {
      report_error(folder, "writing failed; nothing was written");
      return give_up();
    }
  }
  for (int64_t frame = 0; frame < frames; ++frame) {
    if (!may_replace(folder + "/" + frame_name(frame), reason)) {
      report_error(folder + "/" + frame_name(frame), "cannot be written: " + reason);
      return give_up();
    }
  }
  for (int64_t frame = 0; frame < frames; ++frame) {
    const std::string name = frame_name(frame);
    if (std::rename((staging + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) {
      report_error(folder + "/" + name, std::string("cannot be written: ") + std::strerror(errno));
      return give_up();
    }
  }
  remove_staging_folder(staging);
  forget_partial_folder(folder);
  std::printf("%s: %lld frames, %s to %s\n", folder.c_str(), static_cast<long long>(frames), frame_name(0).c_str(),
              frame_name(frames - 1).c_str());
  return 0;
}

}  // namespace

int run_render(const std::string& file, const RenderOptions& options) {
  if (options.gif.empty() == options.png.empty()) {
    report_error("render", "give one of --gif OUT and --png DIR");
    return 2;
  }
  std::string image, reason;
  if (!read_viewer_object(file, image)) return 2;
  if (!options.gif.empty() && !may_replace(options.gif, reason, file)) {
    report_error(options.gif, "cannot be written: " + reason);
    return 2;
  }
  store_object(reinterpret_cast<const unsigned char*>(image.data()), static_cast<int32_t>(image.size()));
  return options.gif.empty() ? render_png(options.png, options.frames)
                             : render_gif(options.gif, options.frames, options.fades);
}
