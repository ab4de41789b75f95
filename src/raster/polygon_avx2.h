// The quick filler with AVX2's 256-bit vectors, 16 rows or pixels a step (in
// the AVX-512 form its spans 32 pixels a step): the widest form of
// raster/quick_polygon.h, the same pixels.
#pragma once
#include <cstdint>

#include "geometry/processor_form.h"
#include "scene/scene.h"

#if defined(LORQUITH_AVX2_FORM)
// false, with nothing drawn, for a face the quick filler does not take; its
// spans written as form writes them (AVX-512 32 pixels a step, else AVX2's).
bool draw_quick_face_avx2(const Face& face, QuickForm form);
// Every face of the list, through draw_polygon where the quick filler does not
// take it, the spans written in the form chosen.
void draw_faces_avx2(const int32_t* numbers, int32_t count);
#endif
