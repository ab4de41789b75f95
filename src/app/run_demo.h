// The whole run between the two text-mode switches of main.
#pragma once
#include <cstdint>

#include "vga/display.h"

extern Palette black_palette;

void run_demo();

// run_demo after the object is loaded: show_first_frame, the frame loop until
// a key, the fade-out.
void show_object();

// The normals, the graphics mode under the black palette, the tables, the
// first frame, and the fade-in over it.
void show_first_frame();

// The tables, the light and the start orientation, as run_demo prepares them
// after the graphics mode is set and before the first frame.
void prepare_frames();

// For a second run in one process (tests, benchmarks, fuzzing): the store, the
// buffers and the boxes as at program start, then the object from a file image
// if check_object finds it whole.
void start_fresh_run(const unsigned char* bytes, int32_t size);

// The orientation and view offset the animation starts from: angles 0, view 0, 0, -1024.
void set_start_orientation();

// One step of the frame loop's angles: +4, +6, +8, each set back to 0 on reaching a full turn.
void advance_angles();

// The frame at the current angles: the corners turned and projected, the normals
// turned and the corners shaded, the frame composed and shown.
void draw_frame();
// The same through the plain code of each stage: the reference for draw_frame.
void draw_frame_reference();

// The banner, run_demo and the return to text mode: main without its arguments.
int lorquith_main();
