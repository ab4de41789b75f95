// Placeholders until the rasteriser lands.
#include "raster/frame.h"
#include "raster/polygon.h"

int32_t left_x[200];
int32_t left_shade[200];
int32_t right_x[200];
int32_t right_shade[200];
uint8_t back_buffer[64000];

void draw_polygon(const Face&) {}
void scan_edge(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void render_frame() {}
