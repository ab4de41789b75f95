#include "host/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void refuse(const char* variable, const char* value, const char* expected) {
  std::fprintf(stderr, "lorquith: %s=%s: %s\n", variable, value, expected);
  std::exit(2);
}

Settings read_settings() {
  Settings result;
  if (const char* value = std::getenv("LORQUITH_DISPLAY"); value != nullptr && *value != 0) {
    if (std::strcmp(value, "auto") == 0) {
      result.display = DisplayChoice::automatic;
    } else if (std::strcmp(value, "window") == 0) {
      result.display = DisplayChoice::window;
    } else if (std::strcmp(value, "terminal") == 0) {
      result.display = DisplayChoice::terminal;
    } else if (std::strcmp(value, "none") == 0) {
      result.display = DisplayChoice::none;
    } else {
      refuse("LORQUITH_DISPLAY", value, "expected auto, window, terminal or none");
    }
  }
  if (const char* value = std::getenv("LORQUITH_PACE"); value != nullptr && *value != 0) {
    if (std::strcmp(value, "refresh") == 0) {
      result.pace = PaceChoice::refresh;
    } else if (std::strcmp(value, "off") == 0) {
      result.pace = PaceChoice::off;
    } else {
      refuse("LORQUITH_PACE", value, "expected refresh or off");
    }
  }
  if (const char* value = std::getenv("LORQUITH_TERMINAL"); value != nullptr && *value != 0) {
    if (std::strcmp(value, "auto") == 0) {
      result.terminal = TerminalChoice::automatic;
    } else if (std::strcmp(value, "kitty") == 0) {
      result.terminal = TerminalChoice::kitty;
    } else if (std::strcmp(value, "sixel") == 0) {
      result.terminal = TerminalChoice::sixel;
    } else if (std::strcmp(value, "blocks") == 0) {
      result.terminal = TerminalChoice::blocks;
    } else {
      refuse("LORQUITH_TERMINAL", value, "expected auto, kitty, sixel or blocks");
    }
  }
  if (const char* value = std::getenv("LORQUITH_FRAMES"); value != nullptr && *value != 0) {
    char* end = nullptr;
    errno = 0;
    const long long frames = std::strtoll(value, &end, 10);
    if (end == value || *end != 0 || frames < 0) {
      refuse("LORQUITH_FRAMES", value, "expected a whole number of frames, 0 or more");
    }
    if (errno == ERANGE) {
      const std::string largest = "too large: at most " + std::to_string(LLONG_MAX) + " frames";
      refuse("LORQUITH_FRAMES", value, largest.c_str());
    }
    result.frames_until_key = frames;
  }
  if (const char* value = std::getenv("LORQUITH_SCALE"); value != nullptr && *value != 0) {
    if (std::strcmp(value, "sharp") == 0) {
      result.scale = WindowScale::sharp;
    } else if (std::strcmp(value, "integer") == 0) {
      result.scale = WindowScale::integer;
    } else {
      refuse("LORQUITH_SCALE", value, "expected sharp or integer");
    }
  }
  if (const char* value = std::getenv("LORQUITH_RECORD"); value != nullptr && *value != 0) {
    result.record_path = value;
  }
  return result;
}

}  // namespace

const Settings& settings() {
  static const Settings read = read_settings();
  return read;
}
