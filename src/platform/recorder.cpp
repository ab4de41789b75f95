// A recording of what the emulated display shows, kept beside the shown view.
#include "platform/recorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "vga/fades.h"

namespace {

bool names_a_gif(const std::string& path) {
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  // Lowered by hand for A to Z alone, whatever the locale, so "RUN.GIF" names a GIF too.
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".gif";
}

}  // namespace

std::unique_ptr<View> make_recorder(const std::string& path, std::string& why) {
  if (path.empty()) {
    why = "no path given";
    return nullptr;
  }
  return names_a_gif(path) ? make_gif_recorder(path, why) : make_png_recorder(path, why);
}

void builtin_colours(uint8_t colours[768]) {
  // Adding 31, just under half of 63, rounds to the nearest: 32 gives 8191 / 63 = 130, where plain
  // division would give 129.
  for (int32_t j = 0; j < 768; ++j) colours[j] = static_cast<uint8_t>((builtin_palette[j] * 255 + 31) / 63);
}

void report_recording_failure(const std::string& path, const std::string& why) {
  machine_report("lorquith: cannot record to " + path + ": " + why + "; the recording is removed\n");
}

// Call it straight after the failure: a later library call may overwrite errno.
std::string system_reason() { return std::strerror(errno); }

bool may_replace(const std::string& path, std::string& why) {
  struct stat existing {};
  // lstat judges a link itself, not its target, just as a rename replaces the link. Any failure
  // here counts as nothing there.
  if (lstat(path.c_str(), &existing) != 0) return true;
  if (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) return true;
  why = S_ISDIR(existing.st_mode) ? "it is a folder" : "it is not an ordinary file";
  return false;
}
