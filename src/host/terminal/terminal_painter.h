// How a terminal view draws its pictures: half blocks, or pixels through a
// graphics protocol. The terminal view (view_terminal.cpp) owns the screen,
// the writer thread and the restore; a painter makes the bytes of each refresh.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/terminal/terminal_detect.h"

// What every terminal view writes last when it gives the terminal back: end
// any unfinished sequence and the synchronized update, plain colours, the
// cursor shown, the main screen and its cursor back.
constexpr const char* terminal_leave_sequence = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

class TerminalPainter {
 public:
  virtual ~TerminalPainter() = default;
  // Ready to draw in the terminal as it is now; false, with the reason, when it cannot.
  virtual bool begin(std::string& why) = 0;
  // What gives the terminal back, also after a refresh cut off by a signal (at most 128 bytes).
  virtual const std::string& leave_sequence() const = 0;
  // Appends the bytes of one refresh showing the picture (64000 indices, 768
  // colours 0..255); resized: the terminal's size may have changed since the last.
  virtual void paint(const uint8_t* indices, const uint8_t* colours, bool resized, std::string& out) = 0;
  // Whether each refresh is followed by a question whose answer (the primary
  // attributes) says the refresh has reached the terminal that shows it.
  virtual bool asks_for_answers() const { return false; }
  virtual void append_answer_query(std::string& out) const { (void)out; }
};

std::unique_ptr<TerminalPainter> make_half_block_painter();
std::unique_ptr<TerminalPainter> make_pixel_painter(const TerminalGraphicsFound& found);
