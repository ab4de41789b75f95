// Input status register 1 of the colour VGA, with the retrace of mode 13h.
#include <cstdint>

#include "platform/clock.h"
#include "platform/hardware.h"
#include "platform/machine.h"
#include "platform/retrace_timing.h"

namespace {

constexpr uint8_t vertical_retrace_bit = 0x08;

int32_t last_bit = -1;  // bit 3 as the previous read returned it; -1 when none since the mode set
int64_t last_read_time = 0;

}  // namespace

void input_status_reset() { last_bit = -1; }

// 0x3DA read: input status register 1. Bit 3 reads 1 while the display is in
// vertical retrace (lines 412 and 413 of the 449 in mode 13h), 0 otherwise.
uint8_t port_3da_read() {
  machine_status_polled();
  Clock& clock = machine_clock();
  const int64_t time = clock.now();
  const int32_t bit = status_shows_retrace(time, last_read_time, last_bit) ? 1 : 0;
  const bool repeated = bit == last_bit;
  last_bit = bit;
  last_read_time = time;
  // A retrace reported after its pulse has ended is over by the next read.
  const bool late_retrace = bit != 0 && !in_vertical_retrace(time);
  clock.status_read_done(repeated, late_retrace ? time : next_retrace_edge(time));
  machine_present_due();
  return bit != 0 ? vertical_retrace_bit : 0;
}
