// The board of the emulated PC: the display mode, the clock, when a picture is
// taken and presented and where a frame ends. The services behind pc.h (the BIOS, the I/O
// bus, the console keyboard, the command interpreter) call it; the hardware
// blocks (DAC, input status, timing, clock) it calls never call back. The
// core never includes this.
#pragma once
#include <cstdint>

class Host;

// The board and the blocks it drives as at power-on: text mode, the virtual
// clock, nothing presented, the DAC and the input status reset, the display
// memory cleared. The host attached stays; start_run (pc/start_run.h) is the
// whole start of a run.
void machine_power_on();

// The host the machine reaches the world through, from now on; null puts back
// the NullHost the machine starts with. The host outlives its use.
void machine_attach(Host* host);
Host& machine_host();

// Mode 13h is on: the picture is presented and frames end.
bool machine_in_graphics_mode();

// The BIOS mode set entered mode 13h: the host opens its display, the clock starts at 0.
void machine_graphics_began();
// The BIOS mode set is leaving mode 13h: the last picture shows one more refresh.
void machine_graphics_ending();

// The time on the display's clock, in dot clocks since mode 13h was set.
int64_t machine_time_dots();

// A read of input status 1 (port 0x3DA): ends the first frame, lets the clock
// run as a poll loop needs, takes and presents the pictures due.
uint8_t machine_read_input_status();

// A write to the DAC's data port is about to be made: a picture whose scan has
// begun is presented under the DAC as it was.
void machine_dac_write_coming();

// The program tested the keyboard in mode 13h: the frame it drew ends here,
// and with pacing the clock runs to the next retrace start.
void machine_key_tested();
