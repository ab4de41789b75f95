// The viewer's settings, all from the environment (it takes no arguments).
#pragma once
#include <cstdint>
#include <string>

#include "host/window/window_layout.h"

enum class DisplayChoice { automatic, window, terminal, none };
enum class PaceChoice { refresh, off };
// How the terminal view draws: what the terminal answers it can show, pixels
// (kitty graphics or sixel), or half blocks.
enum class TerminalChoice { automatic, kitty, sixel, blocks };

struct Settings {
  DisplayChoice display = DisplayChoice::automatic;
  PaceChoice pace = PaceChoice::refresh;
  TerminalChoice terminal = TerminalChoice::automatic;
  int64_t frames_until_key = -1;  // LORQUITH_FRAMES, -1 when unset
  std::string record_path;        // LORQUITH_RECORD, empty when unset
  WindowScale scale = WindowScale::sharp;  // LORQUITH_SCALE
};

// Read once, at first use. A value that cannot be understood is reported on
// standard error and the program exits with status 2 before anything runs.
const Settings& settings();
