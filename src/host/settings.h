// The viewer's settings, all from the environment (it takes no arguments).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/window/window_layout.h"

// Each choice in the order of its names in pc/settings_table.cpp.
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

// The settings as value_of (getenv, or a test's own) gives them, through the table every
// host reads (pc/settings_table.h). False, with the message line in refusal, at the first
// value that cannot be understood.
bool read_settings(const std::function<const char*(const char*)>& value_of, Settings& read, std::string& refusal);

// Read from the environment once, at first use. A value that cannot be understood is reported on
// standard error and the program exits with status 2 before anything runs.
const Settings& settings();
