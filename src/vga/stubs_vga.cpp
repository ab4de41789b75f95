// Placeholders until the display side lands.
#include <cstring>

#include "platform/pc.h"
#include "vga/fades.h"

// Sets and clears the graphics mode, while the wait, palette and fade calls return at once and
// leave their arguments untouched.
uint8_t* screen = video_memory;
const Palette builtin_palette = {};

void set_graphics_mode() {
  bios_set_video_mode(video_mode_graphics);
  std::memset(screen, 0, display_bytes);
}
void wait_retrace() {}
void get_palette(Palette) {}
void set_palette(const Palette) {}
void fade_in(const Palette, int32_t) {}
void fade_out(int32_t) {}
