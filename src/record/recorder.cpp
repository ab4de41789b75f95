// A recording of what the emulated display shows, kept beside the shown view.
#include "record/recorder.h"

#include <cstdio>
#include <cstdlib>

#include "files/replacing_file.h"
#include "files/reports.h"

namespace {

// What follows the last dot of the last name, unless that dot begins the name
// (a hidden folder has no extension); lower case.
std::string extension_of(const std::string& path) {
  const size_t name_start = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const size_t dot = path.find_last_of('.');
  // A dot before the last name belongs to a folder: in "runs.gif/take" the dot is at 4 and the
  // name starts at 9, so there is no extension.
  if (dot == std::string::npos || dot <= name_start) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

}  // namespace

std::unique_ptr<View> make_recorder(const std::string& path, const uint8_t palette[768], std::string& why,
                                    const RecorderOptions& options) {
  if (path.empty()) {
    why = "no path given";
    return nullptr;
  }
  const std::string extension = path.back() == '/' ? "" : extension_of(path);
  if (extension == "gif") return make_gif_recorder(path, palette, why, options);
  // A name ending in a dot, such as "take.", also lands here, since nothing follows its dot.
  if (extension.empty()) return make_png_recorder(path, palette, why, options);
  why = "a recording is a .gif file or a folder of PNG frames (a path with no extension, or ending in /), not a ." +
        shown_text(extension) + " file";
  return nullptr;
}

std::string png_frame_name(int64_t frame) {
  char name[32];
  // Five digits is a minimum: frame 100000 gets six, and the longest int64_t still fits in 32
  // bytes.
  std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(frame));
  return name;
}

bool is_png_frame_name(const std::string& name) {
  // 15 is the length of "frame-00000.png". The digit test matters because strtoll takes a sign:
  // "frame--0001.png" would read as -1 and be printed back identically.
  if (name.size() < 15 || name.compare(0, 6, "frame-") != 0 || name[6] < '0' || name[6] > '9') return false;
  // Printing the number again rejects other spellings: "frame-000001.png" reads as 1, which gives
  // "frame-00001.png".
  return png_frame_name(std::strtoll(name.c_str() + 6, nullptr, 10)) == name;
}

void report_recording_failure(const std::string& path, const std::string& why, RecordingSummary* summary) {
  if (summary != nullptr) {
    summary->failure = why;
    return;
  }
  report_line("lorquith: cannot record to " + shown_text(path) + ": " + why + "; the recording is removed\n");
}
