// Lookup tables built once at start-up and only read afterwards.
#pragma once
#include <cstdint>

#include "geometry/fixed.h"

extern int32_t row_offset[200];  // 320 * y
extern Fixed cos_table[1024];
extern Fixed sin_table[1024];

void init_row_offsets();
void init_trig_tables();
