// What the terminal on standard output can show, asked once, with the
// terminal raw and not echoing (else the answers would land on the screen as
// text): pixels through the kitty graphics protocol or sixel, or half blocks.
#pragma once
#include <string>

#include "host/settings.h"
#include "host/terminal/graphics/passthrough.h"
#include "host/terminal/graphics/terminal_probe.h"

struct TerminalGraphicsFound {
  TerminalGraphics graphics = TerminalGraphics::blocks;
  TerminalAnswers answers;
  // Inside tmux or GNU screen: queries and pictures go wrapped for passthrough.
  Passthrough passthrough = Passthrough::none;
};

// The way to draw for the choice: blocks when asked for, when the terminal
// cannot be asked (TERM linux, dumb or unset; keys read from no terminal) or
// answers nothing within 300 ms. The answers are read where the keys are
// (standard input, or /dev/tty after a piped name); keys typed meanwhile are
// appended to typed. A protocol asked for by name that the terminal does not
// answer gives blocks and the reason in why.
TerminalGraphicsFound detect_terminal_graphics(TerminalChoice choice, std::string& typed, std::string& why);

// The kind of choice the terminal's answers make, as the settings name it.
TerminalGraphics graphics_for_choice(TerminalChoice choice, const TerminalAnswers& answers);
