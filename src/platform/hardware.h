// The emulated PC's hardware blocks as the port dispatch and the machine see them.
#pragma once
#include <cstdint>

// dac.cpp: the colour registers.
uint8_t port_3c7_read();
void port_3c7_write(uint8_t value);
uint8_t port_3c8_read();
void port_3c8_write(uint8_t value);
uint8_t port_3c9_read();
void port_3c9_write(uint8_t value);
// The 256 entries widened from 6 to 8 bits, as the display shows them.
void dac_widened_colours(uint8_t colours[768]);

// input_status.cpp: input status register 1.
uint8_t port_3da_read();
// Forget the last read: the next one is not a repeat.
void input_status_reset();
