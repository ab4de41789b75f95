#include "platform/machine.h"

#include <cstdio>

#include "platform/host_terminal.h"
#include "platform/pc.h"
#include "platform/settings.h"

namespace {
int32_t current_mode = video_mode_text;
}

uint8_t video_memory[display_bytes];

void bios_set_video_mode(int32_t mode) {
  settings();  // a setting that cannot be understood stops the run before anything shows
  current_mode = mode;
  if (mode == video_mode_text) {
    host_terminal_raw(false);
    // Text mode starts on a cleared screen; only a terminal has one to clear.
    if (host_stdout_is_terminal()) {
      std::fputs("\x1b[H\x1b[2J", stdout);
      std::fflush(stdout);
    }
  }
}

bool machine_in_graphics_mode() { return current_mode == video_mode_graphics; }

void machine_frame_finished() {}

bool machine_view_key(int32_t&) { return false; }

bool machine_view_has_keys() { return false; }

uint8_t port_read(uint16_t port) {
  // Until the retrace is emulated: bit 3 of input status 1 alternates on every read.
  static uint8_t status = 0;
  if (port == 0x3DA) {
    status ^= 0x08;
    return status;
  }
  return 0;
}

void port_write(uint16_t, uint8_t) {}
