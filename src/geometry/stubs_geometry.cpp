// Placeholders until the geometry lands.
#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"

// Defines the geometry tables, light and boxes, all starting at zero, with empty functions that
// leave them and the vertices unchanged.
int32_t row_offset[200];
Fixed cos_table[1024];
Fixed sin_table[1024];
Fixed light_x, light_y, light_z;
ScreenBox frame_box;
ScreenBox dirty_box;

void init_row_offsets() {}
void init_trig_tables() {}
void compute_normals() {}
void init_light() {}
void transform_vertices() {}
void rotate_normals() {}
void shade_vertices() {}
