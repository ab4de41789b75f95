// Composition of one frame in back_buffer and its transfer to the display.
#pragma once
#include "raster/back_buffer.h"

void render_frame();
// render_frame for corners already shaded this frame: all of it but the shading.
void render_shaded_frame();
// The same through the plain sort, shading and filler: the reference for render_frame.
void render_frame_reference();
