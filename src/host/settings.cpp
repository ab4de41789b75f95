/*
 * Turns environment variables into one settings record, built on the first call and shared by
 * reference afterwards. The variables are checked one after another, and each overwrites its
 * default only when it is set and not empty. The first value that is refused ends the program, so
 * a caller never receives a partly read record.
 */
#include "host/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void refuse(const char* variable, const char* value, const char* expected) {
  std::fprintf(stderr, "lorquith: %s=%s: %s\n", variable, value, expected);
  std::exit(2);
}

template <typename Choice>
struct Named {
  const char* name;
  Choice choice;
};

// A setting that is one of a few names: unset or empty keeps the default; an
// unknown name is refused with the names there are ("expected a, b or c").
template <typename Choice, size_t count>
void read_choice(const char* variable, const Named<Choice> (&names)[count], Choice& chosen) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == 0) return;
  for (const Named<Choice>& named : names) {
    if (std::strcmp(value, named.name) == 0) {
      chosen = named.choice;
      return;
    }
  }
  std::string expected = "expected ";
  for (size_t i = 0; i < count; ++i) {
    // The separator depends on what is still to come: with four names, the second and third follow
    // ", " and the last follows " or ", as in "expected auto, window, terminal or none".
    if (i > 0) expected += i + 1 < count ? ", " : " or ";
    expected += names[i].name;
  }
  refuse(variable, value, expected.c_str());
}

Settings read_settings() {
  Settings result;
  read_choice<DisplayChoice>("LORQUITH_DISPLAY",
                             {{"auto", DisplayChoice::automatic},
                              {"window", DisplayChoice::window},
                              {"terminal", DisplayChoice::terminal},
                              {"none", DisplayChoice::none}},
                             result.display);
  read_choice<PaceChoice>("LORQUITH_PACE", {{"refresh", PaceChoice::refresh}, {"off", PaceChoice::off}}, result.pace);
  read_choice<TerminalChoice>("LORQUITH_TERMINAL",
                              {{"auto", TerminalChoice::automatic},
                               {"kitty", TerminalChoice::kitty},
                               {"sixel", TerminalChoice::sixel},
                               {"blocks", TerminalChoice::blocks}},
                              result.terminal);
  if (const char* value = std::getenv("LORQUITH_FRAMES"); value != nullptr && *value != 0) {
    char* end = nullptr;
    // strtoll sets errno only on failure, so an ERANGE left by an earlier call would pass for an
    // overflow here.
    errno = 0;
    const long long frames = std::strtoll(value, &end, 10);
    // No digits leave end at value, and "12x" leaves it at the x. A negative count is refused
    // because -1 means unset; a hugely negative one is clamped to LLONG_MIN and caught here too,
    // so ERANGE below can only mean too large.
    if (end == value || *end != 0 || frames < 0) {
      refuse("LORQUITH_FRAMES", value, "expected a whole number of frames, 0 or more");
    }
    if (errno == ERANGE) {
      const std::string largest = "too large: at most " + std::to_string(LLONG_MAX) + " frames";
      refuse("LORQUITH_FRAMES", value, largest.c_str());
    }
    result.frames_until_key = frames;
  }
  read_choice<WindowScale>("LORQUITH_SCALE", {{"sharp", WindowScale::sharp}, {"integer", WindowScale::integer}},
                           result.scale);
  if (const char* value = std::getenv("LORQUITH_RECORD"); value != nullptr && *value != 0) {
    result.record_path = value;
  }
  return result;
}

}  // namespace

const Settings& settings() {
  // Initialised once, even with several threads calling; later changes to the environment have no
  // effect.
  static const Settings read = read_settings();
  return read;
}
