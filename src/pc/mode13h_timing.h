// The timing of mode 13h, counted in dot clocks from the moment the mode was set.
//
// The 25.175 MHz dot clock draws 800 dots a line and 449 lines a refresh, so a
// refresh lasts 359 200 dots (70.086 Hz). The vertical retrace pulse covers
// lines 412 and 413: refresh k's retrace starts at k * 359 200 + 412 * 800 and
// lasts 1 600 dots (63.6 us); the blanking after it runs to the end of the
// refresh, and the next scan starts at line 0 of refresh k + 1. Every other
// time of the display follows from these.
#pragma once
#include <cstdint>

constexpr int64_t dot_clock_hz = 25'175'000;
constexpr int64_t dots_per_line = 800;
constexpr int64_t lines_per_refresh = 449;
constexpr int64_t dots_per_refresh = dots_per_line * lines_per_refresh;
constexpr int64_t retrace_first_line = 412;
constexpr int64_t retrace_lines = 2;

constexpr int64_t retrace_offset_dots = retrace_first_line * dots_per_line;
constexpr int64_t retrace_pulse_dots = retrace_lines * dots_per_line;

constexpr int64_t retrace_start(int64_t refresh) { return refresh * dots_per_refresh + retrace_offset_dots; }

// From a retrace start to the scan after it, at line 0 of the next refresh: 29 600 dots.
constexpr int64_t retrace_to_scan_dots = (lines_per_refresh - retrace_first_line) * dots_per_line;

// Where the scan after retrace k begins. What the DAC holds then colours that whole picture.
constexpr int64_t scan_start_after_retrace(int64_t retrace) { return retrace_start(retrace) + retrace_to_scan_dots; }

// Dots since the start of the latest retrace, 0 .. dots_per_refresh - 1 (before the
// first retrace this counts from where the one before it would have been).
constexpr int64_t retrace_phase(int64_t time) {
  const int64_t phase = (time - retrace_offset_dots) % dots_per_refresh;
  return phase < 0 ? phase + dots_per_refresh : phase;
}

constexpr bool in_vertical_retrace(int64_t time) { return retrace_phase(time) < retrace_pulse_dots; }

// The next moment, after time, at which bit 3 of input status 1 changes.
constexpr int64_t next_retrace_edge(int64_t time) {
  const int64_t phase = retrace_phase(time);
  return phase < retrace_pulse_dots ? time + (retrace_pulse_dots - phase) : time + (dots_per_refresh - phase);
}

// Index of the latest retrace that has started by time; -1 before the first.
constexpr int64_t latest_retrace(int64_t time) {
  return time < retrace_offset_dots ? -1 : (time - retrace_offset_dots) / dots_per_refresh;
}

// The first retrace start strictly after time.
constexpr int64_t next_retrace_start(int64_t time) { return retrace_start(latest_retrace(time) + 1); }

// Bit 3 as a read at time reports it, given the read before it (previous_bit
// -1 when there was none). A poll loop on the real card cannot miss the pulse;
// on the host the process can be descheduled for longer than the pulse lasts.
// So a read that follows one that saw no retrace, with a retrace start between
// them, is taken as made during that retrace.
constexpr bool status_shows_retrace(int64_t time, int64_t previous_time, int32_t previous_bit) {
  if (in_vertical_retrace(time)) return true;
  return previous_bit == 0 && latest_retrace(time) > latest_retrace(previous_time);
}
