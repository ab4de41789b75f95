// The quick filler: what draw_polygon (raster/polygon.h) draws, in the
// processor form chosen (geometry/processor_form.h), for the faces it takes.
#pragma once
#include <cstdint>

#include "geometry/processor_form.h"
#include "scene/scene.h"

// What draw_polygon draws, through the quick filler where the face allows it:
// the pixels are the same, only the edge table is left as it was.
void draw_face(const Face& face);
// draw_face for faces[numbers[0]], faces[numbers[1]], ... in turn.
void draw_faces(const int32_t* numbers, int32_t count);
// One form of the quick filler: false, with nothing drawn, for a face it does
// not take or a form not available here.
bool draw_quick_face_as(QuickForm form, const Face& face);
