// Composition of one frame in back_buffer and its transfer to the display.
#pragma once
#include <cstdint>

extern uint8_t back_buffer[64000];

void render_frame();
// The same through the plain sort and filler: the reference for render_frame.
void render_frame_reference();
