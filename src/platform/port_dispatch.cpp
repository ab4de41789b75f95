// The I/O bus: each port the program uses goes to its hardware block. Nothing
// else sits on this bus; an undriven port reads 0xFF and ignores writes.
#include <cstdint>

#include "platform/hardware.h"
#include "platform/machine.h"
#include "platform/pc.h"

uint8_t port_read(uint16_t port) {
  machine_prepare();
  switch (port) {
    case 0x3C7: return port_3c7_read();
    case 0x3C8: return port_3c8_read();
    case 0x3C9: return port_3c9_read();
    case 0x3DA: return port_3da_read();
    default: return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  machine_prepare();
  switch (port) {
    case 0x3C7: port_3c7_write(value); break;
    case 0x3C8: port_3c8_write(value); break;
    case 0x3C9: port_3c9_write(value); break;
    default: break;
  }
}
