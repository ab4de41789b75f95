// The VGA DAC: 256 colour registers of three 6-bit components, reached through
// a read position, a write position and one data port.
#include <cstdint>

#include "pc/dac.h"

namespace {

constexpr uint8_t component_mask = 0x3F;

struct Dac {
  uint8_t entries[256][3] = {};
  uint8_t write_entry = 0;
  uint8_t write_component = 0;  // 0 red, 1 green, 2 blue
  uint8_t read_entry = 0;
  uint8_t read_component = 0;
  bool last_index_was_read = false;
};

Dac dac;

// The position moves to the next entry after blue; entry 255 is followed by 0.
void step(uint8_t& entry, uint8_t& component) {
  if (++component == 3) {
    component = 0;
    entry = static_cast<uint8_t>(entry + 1);
  }
}

}  // namespace

void dac_power_on() { dac = Dac{}; }

// 0x3C7 read: the DAC state register. Bits 0-1 read 3 after a read index was
// written, 0 after a write index; the other bits read 0.
uint8_t port_3c7_read() { return dac.last_index_was_read ? 0x03 : 0x00; }

// 0x3C7 write: the read index. Selects the entry the next data reads come from
// and starts over at its red component.
void port_3c7_write(uint8_t value) {
  dac.read_entry = value;
  dac.read_component = 0;
  dac.last_index_was_read = true;
}

// 0x3C8 read: gives back the write index, the entry the next data write goes to.
uint8_t port_3c8_read() { return dac.write_entry; }

// 0x3C8 write: the write index. Selects the entry the next data writes go to and
// starts over at its red component.
void port_3c8_write(uint8_t value) {
  dac.write_entry = value;
  dac.write_component = 0;
  dac.last_index_was_read = false;
}

// 0x3C9 read: the data port. Three reads give red, green and blue of the read
// entry; the read position then moves to the next entry.
uint8_t port_3c9_read() {
  const uint8_t value = dac.entries[dac.read_entry][dac.read_component];
  step(dac.read_entry, dac.read_component);
  return value;
}

// 0x3C9 write: the data port. Three writes set red, green and blue of the write
// entry, each kept to its low 6 bits; the write position then moves on.
void port_3c9_write(uint8_t value) {
  dac.entries[dac.write_entry][dac.write_component] = value & component_mask;
  step(dac.write_entry, dac.write_component);
}

void widen_palette(const uint8_t levels[768], uint8_t colours[768]) {
  for (int32_t j = 0; j < 768; ++j) colours[j] = widen_colour_level(levels[j]);
}

void dac_widened_colours(uint8_t colours[768]) { widen_palette(&dac.entries[0][0], colours); }
