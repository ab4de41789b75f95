// Message lines on standard error, kept in sight of a user at a terminal.
#pragma once
#include <cstddef>
#include <string>

#include "pc/printable_text.h"

// Writes the line at once. One written while the graphics mode is on, to a
// terminal shared with the picture, is written again once the text screen has
// been cleared: the return to text mode clears what a terminal view drew over it.
void report_line(const std::string& line);

// The graphics mode began or ended: whether lines are held for after the clear.
void reports_graphics_mode(bool on);
// The return to text mode has cleared the terminal: the held lines again.
void reports_text_screen_cleared();

// Text from outside (a name, a setting's value, a library's message) as a message may
// show it: escaped as pc/printable_text.h says, and cut after `most_bytes` bytes of the
// original with "..." behind.
constexpr size_t shown_text_default_most = shown_text_most_bytes;
std::string shown_text(const std::string& from, size_t most_bytes = shown_text_default_most);
