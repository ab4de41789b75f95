// The Gouraud polygon filler and its edge table: the plain filler, the
// reference for the quick ones (raster/quick_polygon.h).
#pragma once
#include <cstdint>

#include "scene/scene.h"

extern int32_t left_x[200];
extern int32_t left_shade[200];
extern int32_t right_x[200];
extern int32_t right_shade[200];

// Every edge into the min/max table, then the spans.
void draw_polygon(const Face& face);
void scan_edge(int32_t x1, int32_t y1, int32_t s1, int32_t x2, int32_t y2, int32_t s2);
