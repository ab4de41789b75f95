// The quick filler for processors without vector units (the DOS build's 386): each
// edge walked row by row and each span pixel by pixel with 16.16 sums, the same
// pixels as raster/quick_polygon.h's other forms.
#pragma once

#include "scene/scene.h"

// false, with nothing drawn, for a face the quick filler does not take.
bool draw_quick_face_scalar(const Face& face);
