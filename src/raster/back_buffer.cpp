/*
 * Storage for the picture composed off screen.
 */
#include "raster/back_buffer.h"

// 200 rows of 320 one-byte pixels, zero at program start.
uint8_t back_buffer[64000];
