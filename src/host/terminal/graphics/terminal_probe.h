// Asking the terminal what it can show, and reading its answers: the kitty
// graphics query, the sixel colour registers and geometry, the cell and
// window size in pixels, synchronized output, and the primary attributes last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The queries, to be written at once with the terminal in raw no-echo mode.
// Every terminal answers the primary attributes, and answers in order, so
// their arrival means every other answer has arrived too.
std::string terminal_probe_query();

// False where probing would show the queries as text: TERM unset, empty,
// "linux" or "dumb".
bool terminal_may_probe(const char* term);

struct TerminalAnswers {
  bool attributes_arrived = false;  // the primary attributes: the answers are complete
  size_t answer_bytes = 0;          // up to the end of the primary attributes; what follows is input
  bool kitty_graphics = false;      // the kitty query answered OK
  bool sixel = false;               // the primary attributes list sixel graphics (4)
  int32_t colour_registers = 0;     // 0 where not told
  int32_t sixel_max_width = 0;      // 0 where not told
  int32_t sixel_max_height = 0;
  int32_t cell_width = 0;           // pixels, 0 where not told
  int32_t cell_height = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
  bool synchronized_output = false;  // mode 2026 is known to the terminal
  // What came before the primary attributes and answers nothing: keys typed
  // meanwhile, the first 64 bytes of them.
  char typed[64] = {};
  int32_t typed_count = 0;
};

// Reads the answers among the bytes received so far; anything else before
// the primary attributes is kept as typed.
TerminalAnswers terminal_probe_parse(const char* bytes, size_t length);

enum class TerminalGraphics { blocks, kitty, sixel };

// Kitty where its query answered OK, else sixel where at least 256 colour
// registers can be had, else blocks.
TerminalGraphics terminal_graphics_choice(const TerminalAnswers& answers);
