// Input status register 1 of the colour VGA (port 0x3DA): its retrace bit as a
// pure function of the time of each read and of the read before it.
#pragma once
#include <cstdint>

struct InputStatusRead {
  uint8_t value;        // the register: bit 3 set during vertical retrace, the other bits 0
  bool repeated;        // the read saw the same bit 3 as the read before it: the program is polling
  int64_t next_change;  // when bit 3 changes next, as a following read will see it
};

InputStatusRead input_status_read(int64_t time_dots);

// Forget the last read: the next one is not a repeat (at each mode set and at power-on).
void input_status_reset();
