// Placeholders until the rasteriser lands.
#include "raster/frame.h"
#include "raster/polygon.h"
#include "raster/visibility.h"

int32_t visible_faces[max_faces];
int32_t visible_count;
int32_t left_x[200];
int32_t left_shade[200];
int32_t right_x[200];
int32_t right_shade[200];
uint8_t back_buffer[64000];

void cull_faces() {}
void sort_faces() {}
int compare_faces(const void*, const void*) { return 0; }
void draw_polygon(const Face&) {}
void scan_edge(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void render_frame() {}
