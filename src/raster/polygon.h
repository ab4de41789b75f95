// The Gouraud polygon filler and its edge table.
#pragma once
#include <cstdint>

#include "scene/scene.h"

extern int32_t left_x[200];
extern int32_t left_shade[200];
extern int32_t right_x[200];
extern int32_t right_shade[200];

// The plain filler: every edge into the min/max table, then the spans. The reference.
void draw_polygon(const Face& face);
// What draw_polygon draws, through the quick path where the face allows it:
// the pixels are the same, only the edge table is left as it was.
void draw_face(const Face& face);
// draw_face for faces[numbers[0]], faces[numbers[1]], ... in turn.
void draw_faces(const int32_t* numbers, int32_t count);

// The quick path's forms, which draw the same pixels: plain code for any
// processor, and on x86-64 one with 128-bit vectors (SSE2, which every such
// processor has) and one with 256-bit vectors (AVX2, where the processor has
// it). draw_face takes the widest this processor runs.
enum class QuickForm { portable, sse2, avx2 };
bool quick_form_available(QuickForm form);
// One form of the quick path: false, with nothing drawn, for a face it does
// not take or a form not available here.
bool draw_quick_face_as(QuickForm form, const Face& face);
void scan_edge(int32_t x1, int32_t y1, int32_t s1, int32_t x2, int32_t y2, int32_t s2);
