// The whole run between the two text-mode switches of main.
#pragma once
#include "vga/display.h"

extern Palette black_palette;

void run_demo();

// The banner, run_demo and the return to text mode: main without its arguments.
int lorquith_main();
