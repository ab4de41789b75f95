// Mode 13h, its display memory, the DAC colour registers and the retrace, all
// through the BIOS call, the memory and the ports as on the real card.
#include "vga/display.h"

#include "pc/pc.h"

namespace {

constexpr uint16_t dac_read_index_port = 0x3C7;
constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t vertical_retrace_bit = 0x08;

bool in_vertical_retrace() { return (port_read(input_status_port) & vertical_retrace_bit) != 0; }

}  // namespace

uint8_t* screen = video_memory;

void set_graphics_mode() {
  bios_set_video_mode(video_mode_graphics);
  for (int32_t offset = 0; offset < display_bytes; ++offset) screen[offset] = 0;
}

// Lets a retrace in progress end first, so it always returns at the start of one.
void wait_retrace() {
  while (in_vertical_retrace()) {
  }
  while (!in_vertical_retrace()) {
  }
}

// The entry number is written before every entry, not once for the table.
void get_palette(Palette palette) {
  for (int32_t entry = 0; entry < 256; ++entry) {
    port_write(dac_read_index_port, static_cast<uint8_t>(entry));
    palette[entry * 3] = port_read(dac_data_port);
    palette[entry * 3 + 1] = port_read(dac_data_port);
    palette[entry * 3 + 2] = port_read(dac_data_port);
  }
}

void set_palette(const Palette palette) {
  for (int32_t entry = 0; entry < 256; ++entry) {
    port_write(dac_write_index_port, static_cast<uint8_t>(entry));
    port_write(dac_data_port, palette[entry * 3]);
    port_write(dac_data_port, palette[entry * 3 + 1]);
    port_write(dac_data_port, palette[entry * 3 + 2]);
  }
}
