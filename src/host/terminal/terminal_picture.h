// The picture as terminal output: each character cell an upper half block
// whose foreground is the upper pixel and background the lower, so one cell
// row holds two picture rows. The picture is fitted to the terminal at 4:3
// (a cell taken as twice as high as wide) and centred on black.
//
// A pure writer: from the picture, what the terminal shows now, its size and
// its colours, it produces the bytes of one refresh and records what the
// terminal shows after them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TerminalColours { direct_24bit, cube_256, standard_16 };

// The colours to draw in, from the values of TERM and COLORTERM (null when
// unset): 24-bit where COLORTERM says "truecolor" or "24bit" or TERM names a
// direct-colour terminal ("...-direct"); the 256-colour set where TERM says
// "256color" or COLORTERM is set to anything else; else the 16 standard
// colours. None where TERM is unset, empty or "dumb": no picture can be drawn.
std::optional<TerminalColours> terminal_colours_from(const char* term, const char* colorterm);

// False where TERM is unset, empty or "dumb": a terminal that would print
// escape sequences as text.
bool terminal_moves_cursor(const char* term);

// The nearest colour of the 256-colour set: its 6x6x6 cube or its grey ramp.
int32_t terminal_colour_256(int32_t red, int32_t green, int32_t blue);

// The nearest of the 16 standard colours, as the VGA's text mode shows them
// (the Linux console's too), by squared distance, the lower number on a tie:
// 0..7 are SGR 30..37 (40..47), 8..15 are 90..97 (100..107).
int32_t terminal_colour_16(int32_t red, int32_t green, int32_t blue);

struct TerminalArea {
  int32_t left = 0;  // first column and row of the picture, from 0
  int32_t top = 0;
  int32_t columns = 0;
  int32_t rows = 0;
};

TerminalArea terminal_area(int32_t terminal_columns, int32_t terminal_rows);

// What the terminal shows: for every cell of the area, the upper and the lower
// colour as sent (24-bit RGB, or a 256- or 16-colour number).
struct TerminalScreen {
  bool drawn = false;
  int32_t terminal_columns = 0;
  int32_t terminal_rows = 0;
  TerminalColours colours = TerminalColours::direct_24bit;
  TerminalArea area;
  std::vector<uint64_t> cells;
};

// Appends to out the bytes of one refresh showing the picture (64000 indices,
// 768 colours 0..255): everything when nothing is drawn yet or the size or the
// colours changed, else only the cells that differ; nothing at all when no
// cell differs. A refresh is framed in synchronized-update sequences.
void terminal_picture_write(const uint8_t* indices, const uint8_t* colours, int32_t terminal_columns,
                            int32_t terminal_rows, TerminalColours mode, TerminalScreen& screen,
                            std::string& out);
