// The colours of the run and the fades that bring them in and take them away.
#pragma once
#include <cstdint>

#include "vga/display.h"

extern const Palette builtin_palette;

void fade_in(const Palette target, int32_t count);
void fade_out(int32_t count);
