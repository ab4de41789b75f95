// Input status register 1 of the colour VGA, with the retrace of mode 13h.
#include "pc/input_status.h"

#include "pc/mode13h_timing.h"

namespace {

constexpr uint8_t vertical_retrace_bit = 0x08;

int32_t last_bit = -1;  // bit 3 as the previous read returned it; -1 when none since the mode set
int64_t last_read_time = 0;

}  // namespace

void input_status_reset() {
  last_bit = -1;
  last_read_time = 0;
}

// Bit 3 reads 1 while the display is in vertical retrace (lines 412 and 413 of
// the 449 in mode 13h), 0 otherwise.
InputStatusRead input_status_read(int64_t time) {
  const int32_t bit = status_shows_retrace(time, last_read_time, last_bit) ? 1 : 0;
  const bool repeated = bit == last_bit;
  last_bit = bit;
  last_read_time = time;
  // A retrace reported after its pulse has ended is over by the next read.
  const bool late_retrace = bit != 0 && !in_vertical_retrace(time);
  return InputStatusRead{static_cast<uint8_t>(bit != 0 ? vertical_retrace_bit : 0), repeated,
                         late_retrace ? time : next_retrace_edge(time)};
}
