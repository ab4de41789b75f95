// Message lines on standard error, kept in sight of a user at a terminal.
#pragma once
#include <string>

// Writes the line at once. One written while the graphics mode is on, to a
// terminal shared with the picture, is written again once the text screen has
// been cleared: the return to text mode clears what a terminal view drew over it.
void report_line(const std::string& line);

// The graphics mode began or ended: whether lines are held for after the clear.
void reports_graphics_mode(bool on);
// The return to text mode has cleared the terminal: the held lines again.
void reports_text_screen_cleared();
