// i386_quotients: the DOS build's projection division, its very object, as a static
// i386 Linux program: writes the quotient of every case of quotient_cases.h.
#include <cstdint>

#include "geometry/corner.h"
#include "i386_linux_program.h"
#include "quotient_cases.h"

namespace {
int32_t quotients[quotient_case_count];
}  // namespace

int32_t run(int32_t, char**) {
  for (int32_t i = 0; i < quotient_case_count; ++i) {
    int32_t numerator = 0, divisor = 0;
    quotient_case(i, numerator, divisor);
    quotients[i] = projection_quotient(numerator, divisor);
  }
  return i386_linux::write_all(quotients, static_cast<int32_t>(sizeof quotients)) ? 0 : 1;
}

// What corner.o's neighbours in the scene reach that this program never calls.
Vertex vertices[max_vertices];
int32_t view_x, view_y, view_z;
Fixed light_x, light_y, light_z;
