// The whole run between the two text-mode switches of main.
#pragma once
#include <cstdint>

#include "vga/display.h"

extern Palette black_palette;

void run_demo();

// run_demo after the object is loaded: show_first_frame, the frame loop until
// a key, the fade-out.
void show_object();

// The first frame under the black palette (begin_display), and the fade-in over it.
void show_first_frame();

// The run up to its first frame: the normals, the graphics mode with every
// colour set from `palette`, the tables, the light and the start orientation.
void begin_display(const Palette palette);

// The tables, the light and the start orientation, as run_demo prepares them
// after the graphics mode is set and before the first frame.
void prepare_frames();

// In place of the dialogue, for a second run in one process (tests, tools,
// benchmarks, fuzzing): the store, the buffers and the boxes as at program
// start, then the object from a file image if check_object finds it whole.
void start_fresh_run(const unsigned char* bytes, int32_t size);

// start_fresh_run, then what begin_display prepares besides the display: the
// normals, the tables, the light and the start orientation. For frames drawn
// without the graphics mode (tests, benchmarks, fuzzing).
void start_frames_without_display(const unsigned char* bytes, int32_t size);

// The orientation and view offset the animation starts from: angles 0, view 0,
// 0, -1024. The next frame is the run's first.
void set_start_orientation();

// One step of the frame loop's angles: +4, +6, +8, each set back to 0 on reaching a full turn.
void advance_angles();

// The angles of the run's next frame: the start orientation for the first
// frame after set_start_orientation, one step of the angles for each after it.
void step_to_next_frame();

// The run's next frame, as the frame loop draws it: step_to_next_frame, then draw_frame.
void draw_next_frame();

// The frame at the current angles: the corners turned and projected, the normals
// turned and the corners shaded, the frame composed and shown.
void draw_frame();
// The same through the plain code of each stage: the reference for draw_frame.
void draw_frame_reference();

// The banner, run_demo and the return to text mode: main without its arguments.
int lorquith_main();
