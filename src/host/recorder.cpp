// A recording of what the emulated display shows, kept beside the shown view.
#include "host/recorder.h"

#include "host/reports.h"

namespace {

// The length test keeps the substr start from wrapping below zero. Only A to Z are lowered, so
// "RUN.GIF" counts as a GIF.
bool names_a_gif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".gif";
}

}  // namespace

std::unique_ptr<View> make_recorder(const std::string& path, const uint8_t palette[768], std::string& why) {
  if (path.empty()) {
    why = "no path given";
    return nullptr;
  }
  return names_a_gif(path) ? make_gif_recorder(path, palette, why) : make_png_recorder(path, palette, why);
}

// Only prints the message; the GIF recorder discards its temporary file itself, right after this
// call.
void report_recording_failure(const std::string& path, const std::string& why) {
  report_line("lorquith: cannot record to " + path + ": " + why + "; the recording is removed\n");
}
