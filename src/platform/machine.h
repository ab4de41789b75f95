// The emulated PC's own state, shared by its hardware blocks; the core never includes this.
#pragma once
#include <cstdint>
#include <string>

class Clock;

// Mode 13h is on: the picture is shown and the keyboard is read raw.
bool machine_in_graphics_mode();

// The core polled the keyboard after a finished frame: pacing and recording see the frame end here.
void machine_frame_finished();

// A key the current view received (a window's key press or close); false when none.
bool machine_view_key(int32_t& character);

// True when the current view delivers keys of its own (a window).
bool machine_view_has_keys();

// At the very first platform call: opens the recording, or exits with status 2
// when its path cannot be written.
void machine_prepare();

// The mode set entered mode 13h: choose and open the view, start the clock.
void machine_graphics_began();
// The mode set is leaving mode 13h: show the last picture, then close the views.
void machine_graphics_ending();

// The clock the display runs on, and the time on it in dot clocks since mode 13h was set.
Clock& machine_clock();
int64_t machine_time_dots();

// Presents the picture at the latest retrace start passed and not yet presented.
void machine_present_due();

// Input status 1 was read: the first read after the mode set ends the first frame.
void machine_status_polled();

// A message line for standard error. Written at once; one written while the
// graphics mode is on is written again once the text screen has been cleared.
void machine_report(const std::string& line);
// The return to text mode has cleared the terminal.
void machine_text_screen_cleared();
