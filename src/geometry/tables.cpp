#include "geometry/tables.h"

#include <cmath>

int32_t row_offset[200];
Fixed cos_table[1024];
Fixed sin_table[1024];

void init_row_offsets() {
  for (int32_t y = 0; y < 200; ++y) row_offset[y] = 320 * y;
}

void init_trig_tables() {
  // The short pi is part of the tables: every entry depends on it, and on the
  // cosine and sine being rounded to double before they are scaled.
  constexpr double degrees_per_turn = 360.0;
  constexpr double turns_per_step = 1.0 / 1024;
  constexpr double short_pi = 3.14159265;
  for (int32_t i = 0; i < 1024; ++i) {
    const double theta = ((i * degrees_per_turn) * turns_per_step) * short_pi / 180.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    cos_table[i] = static_cast<Fixed>(cosine * 65536.0);
    sin_table[i] = static_cast<Fixed>(sine * 65536.0);
  }
}
