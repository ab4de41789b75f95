// Placeholders until the rasteriser lands.
#include "raster/frame.h"

uint8_t back_buffer[64000];

void render_frame() {}
