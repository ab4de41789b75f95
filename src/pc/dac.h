// The VGA DAC: the colour registers behind ports 0x3C7, 0x3C8 and 0x3C9.
#pragma once
#include <cstdint>

// At power-on: every entry black, both positions at entry 0, red, and the
// state register as after a write index.
void dac_power_on();

uint8_t port_3c7_read();
void port_3c7_write(uint8_t value);
uint8_t port_3c8_read();
void port_3c8_write(uint8_t value);
uint8_t port_3c9_read();
void port_3c9_write(uint8_t value);

// A 6-bit level 0..63 as the display shows it, 0..255: the one place the widening is written.
constexpr uint8_t widen_colour_level(int32_t level) { return static_cast<uint8_t>((level * 255 + 31) / 63); }

// 768 levels (256 entries of red, green, blue, 0..63) widened to 0..255.
void widen_palette(const uint8_t levels[768], uint8_t colours[768]);

// The 256 entries widened from 6 to 8 bits, as the display shows them.
void dac_widened_colours(uint8_t colours[768]);
