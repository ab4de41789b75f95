// Rotation and perspective projection of every corner, and the screen boxes.
#pragma once

#include "geometry/screen_box.h"

extern ScreenBox frame_box;  // this frame's corners, limited to the screen
extern ScreenBox dirty_box;  // what render_frame clears and copies

// One corner turned and projected after the other (geometry/corner.h): the
// reference for transform_vertices.
void transform_vertices_reference();
// The same, eight corners a step where AVX2 is the processor form.
void transform_vertices();
