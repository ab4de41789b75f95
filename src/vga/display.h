// The display hardware: mode 13h, its memory, the colour registers, the retrace.
#pragma once
#include <cstdint>

// 256 colour registers in index order, each red, green, blue, 0..63.
using Palette = uint8_t[768];

extern uint8_t* screen;  // 64000 bytes of display memory

void set_graphics_mode();
void wait_retrace();
void get_palette(Palette palette);
void set_palette(const Palette palette);
