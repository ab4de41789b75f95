// The BIOS video service.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"

// Interrupt 10h, function 00h: set video mode. Mode 13h opens the graphics
// display; mode 03h closes it and leaves a cleared text screen. Other modes are
// not emulated and change nothing.
void bios_set_video_mode(int32_t mode) {
  if (mode == video_mode_graphics && !machine_in_graphics_mode()) {
    machine_graphics_began();
    return;
  }
  if (mode == video_mode_text) {
    if (machine_in_graphics_mode()) machine_graphics_ending();
    machine_host().text_mode_set();
  }
}
