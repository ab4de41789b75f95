// The BIOS video service and the display memory of mode 13h.
#include <cstdio>

#include "platform/host_terminal.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {
int32_t current_mode = video_mode_text;
}

uint8_t video_memory[display_bytes];

// Interrupt 10h, function 00h: set video mode. Mode 13h opens the graphics
// view; mode 03h closes it and leaves a cleared text screen.
void bios_set_video_mode(int32_t mode) {
  machine_prepare();
  const bool was_graphics = current_mode == video_mode_graphics;
  if (mode == video_mode_graphics && !was_graphics) {
    current_mode = mode;
    machine_graphics_began();
    return;
  }
  if (mode == video_mode_text) {
    if (was_graphics) machine_graphics_ending();
    current_mode = mode;
    host_terminal_raw(false);
    // Text mode starts on a cleared screen; only a terminal has one to clear.
    if (host_stdout_is_terminal()) {
      std::fputs("\x1b[H\x1b[2J", stdout);
      std::fflush(stdout);
      machine_text_screen_cleared();
    }
  }
}

bool machine_in_graphics_mode() { return current_mode == video_mode_graphics; }
