// The I/O bus: port reads and writes go to the block that decodes them. A port
// no block decodes reads 0xFF and ignores writes.
#include <cstdint>

#include "pc/dac.h"
#include "pc/machine.h"
#include "pc/pc.h"

uint8_t port_read(uint16_t port) {
  switch (port) {
    case 0x3C7: return port_3c7_read();
    case 0x3C8: return port_3c8_read();
    case 0x3C9: return port_3c9_read();
    case 0x3DA: return machine_read_input_status();
    default: return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7: port_3c7_write(value); break;
    case 0x3C8: port_3c8_write(value); break;
    case 0x3C9:
      machine_dac_write_coming();
      port_3c9_write(value);
      break;
    default: break;
  }
}
