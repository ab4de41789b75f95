// The emulated PC's own state, shared by its hardware blocks; the core never includes this.
#pragma once
#include <cstdint>

// Mode 13h is on: the picture is shown and the keyboard is read raw.
bool machine_in_graphics_mode();

// The core polled the keyboard after a finished frame: pacing and recording see the frame end here.
void machine_frame_finished();

// A key the current view received (a window's key press or close); false when none.
bool machine_view_key(int32_t& character);

// True when the current view delivers keys of its own (a window).
bool machine_view_has_keys();
