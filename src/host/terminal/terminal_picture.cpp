/*
 * Turns a picture of palette indices into the escape sequences of one refresh made of half-block
 * cells. Each half cell averages the picture pixels under it, and the mean is reduced to the form
 * the colour mode sends. The packed pair of a cell is then compared with what the screen record
 * holds, so an unchanged cell costs no bytes. Cells that differ go out in row order, with a pen
 * that remembers cursor and colours to leave out repeated moves and colour changes. The screen
 * record carries state from one refresh to the next; the pen lives for one refresh only.
 */
#include "host/terminal/terminal_picture.h"

#include <cstring>
#include <strings.h>

#include "pc/pc.h"

namespace {

constexpr const char* synchronized_begin = "\x1b[?2026h";
constexpr const char* synchronized_end = "\x1b[?2026l";
constexpr const char* upper_half_block = "\xe2\x96\x80";  // U+2580

// The steps are uneven (95, then 40 each), so the nearest level is searched for, not found by a
// division.
constexpr int32_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

// 0xRRGGBB: black, red, green, brown, blue, magenta, cyan, light grey, then
// their bright forms.
constexpr uint32_t standard_colours[16] = {
    0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
    0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff,
};

// The strict comparison keeps the lower step on a tie: 115 is 20 away from both 95 and 135 and
// gives step 1.
int32_t nearest_cube_step(int32_t value) {
  int32_t best = 0;
  for (int32_t step = 1; step < 6; ++step) {
    const int32_t distance = value - cube_levels[step];
    const int32_t best_distance = value - cube_levels[best];
    if (distance * distance < best_distance * best_distance) best = step;
  }
  return best;
}

int32_t squared_distance(int32_t r0, int32_t g0, int32_t b0, int32_t r1, int32_t g1, int32_t b1) {
  return (r0 - r1) * (r0 - r1) + (g0 - g1) * (g0 - g1) + (b0 - b1) * (b0 - b1);
}

// A terminfo name of a direct-colour terminal: "...-direct", maybe with a
// number after it (xterm-direct, xterm-direct256, konsole-direct).
bool names_direct_colour(const char* term) {
  const char* found = nullptr;
  // The last "-direct" in the name decides; what follows its 7 characters must be digits or
  // nothing.
  for (const char* at = std::strstr(term, "-direct"); at != nullptr; at = std::strstr(at + 1, "-direct")) found = at;
  if (found == nullptr) return false;
  for (const char* rest = found + 7; *rest != 0; ++rest) {
    if (*rest < '0' || *rest > '9') return false;
  }
  return true;
}

// Mean colour of the picture pixels under one half cell, as 0xRRGGBB, from
// the palette as 0xRRGGBB (one load a pixel).
uint32_t mean_colour(const uint8_t* indices, const uint32_t* palette, int32_t x0, int32_t x1, int32_t y0,
                     int32_t y1) {
  // The range must hold at least one pixel, since count divides below; the caller widens empty
  // ranges. Even 64000 pixels of 255 sum to 16320000, well within 32 bits.
  uint32_t red = 0, green = 0, blue = 0, count = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = indices + y * display_width;
    for (int32_t x = x0; x < x1; ++x) {
      const uint32_t colour = palette[row[x]];
      red += colour >> 16;
      green += (colour >> 8) & 0xff;
      blue += colour & 0xff;
      ++count;
    }
  }
  // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
  const uint32_t half = count / 2;
  return (((red + half) / count) << 16) | (((green + half) / count) << 8) | ((blue + half) / count);
}

// The result is 0xRRGGBB in 24-bit mode and a colour number in the others, so it means something
// only together with mode. Comparing cells in this form leaves out changes too small to alter the
// number sent.
uint32_t as_sent(uint32_t rgb, TerminalColours mode) {
  const int32_t red = static_cast<int32_t>(rgb >> 16);
  const int32_t green = static_cast<int32_t>((rgb >> 8) & 0xff);
  const int32_t blue = static_cast<int32_t>(rgb & 0xff);
  switch (mode) {
    case TerminalColours::direct_24bit:
      break;
    case TerminalColours::cube_256:
      return static_cast<uint32_t>(terminal_colour_256(red, green, blue));
    case TerminalColours::standard_16:
      return static_cast<uint32_t>(terminal_colour_16(red, green, blue));
  }
  return rgb;
}

void append_number(std::string& out, uint32_t value) {
  // Ten digits hold the largest 32-bit value, 4294967295. They are filled from the end, and the do
  // loop makes zero come out as "0".
  char digits[10];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(first, static_cast<size_t>(digits + sizeof digits - first));
}

// "38;2;r;g;b", "38;5;n" or "3n"/"9n" for the foreground; 48, "4n"/"10n" for
// the background.
void append_colour(std::string& out, int32_t layer, uint32_t colour, TerminalColours mode) {
  if (mode == TerminalColours::standard_16) {
    // The bright forms have their own codes: colour 12 as foreground is 90 + (12 - 8) = 94, as
    // background 104.
    const uint32_t normal = layer == 38 ? 30 : 40, bright = layer == 38 ? 90 : 100;
    append_number(out, colour < 8 ? normal + colour : bright + (colour - 8));
    return;
  }
  append_number(out, static_cast<uint32_t>(layer));
  if (mode == TerminalColours::direct_24bit) {
    out += ";2;";
    append_number(out, colour >> 16);
    out += ';';
    append_number(out, (colour >> 8) & 0xff);
    out += ';';
    append_number(out, colour & 0xff);
  } else {
    out += ";5;";
    append_number(out, colour);
  }
}

// Where the writer left the cursor and the colours within one refresh.
struct Pen {
  // No cell has row or column -1, so the first cell written always gets a cursor move.
  int32_t row = -1;
  int32_t column = -1;
  bool colours_known = false;
  uint32_t foreground = 0;
  uint32_t background = 0;
};

void append_cell(std::string& out, Pen& pen, int32_t row, int32_t column, uint32_t upper, uint32_t lower,
                 TerminalColours mode) {
  // Printing a cell moves the cursor one column on, so a run of neighbouring cells needs one move.
  // After a skipped cell or at a new row the position no longer matches and a move is sent; its
  // coordinates count from 1.
  if (pen.row != row || pen.column != column) {
    out += "\x1b[";
    append_number(out, static_cast<uint32_t>(row + 1));
    out += ';';
    append_number(out, static_cast<uint32_t>(column + 1));
    out += 'H';
  }
  const bool new_foreground = !pen.colours_known || pen.foreground != upper;
  const bool new_background = !pen.colours_known || pen.background != lower;
  if (new_foreground || new_background) {
    out += "\x1b[";
    if (new_foreground) append_colour(out, 38, upper, mode);
    if (new_foreground && new_background) out += ';';
    if (new_background) append_colour(out, 48, lower, mode);
    out += 'm';
  }
  out += upper_half_block;
  pen.row = row;
  pen.column = column + 1;
  pen.colours_known = true;
  pen.foreground = upper;
  pen.background = lower;
}

}  // namespace

bool terminal_moves_cursor(const char* term) { return term != nullptr && *term != 0 && std::strcmp(term, "dumb") != 0; }

std::optional<TerminalColours> terminal_colours_from(const char* term, const char* colorterm) {
  if (!terminal_moves_cursor(term)) return std::nullopt;
  const bool colorterm_set = colorterm != nullptr && *colorterm != 0;
  if (colorterm_set && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0)) {
    return TerminalColours::direct_24bit;
  }
  // Tested before the next line, so a direct-colour TERM keeps 24-bit colour even when COLORTERM
  // holds some other value.
  if (names_direct_colour(term)) return TerminalColours::direct_24bit;
  if (std::strstr(term, "256color") != nullptr || colorterm_set) return TerminalColours::cube_256;
  return TerminalColours::standard_16;
}

int32_t terminal_colour_16(int32_t red, int32_t green, int32_t blue) {
  int32_t best = 0, best_distance = 0;
  for (int32_t index = 0; index < 16; ++index) {
    const uint32_t colour = standard_colours[index];
    const int32_t distance =
        squared_distance(red, green, blue, static_cast<int32_t>(colour >> 16),
                         static_cast<int32_t>((colour >> 8) & 0xff), static_cast<int32_t>(colour & 0xff));
    // Index 0 sets the first distance to beat.
    if (index == 0 || distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

// Takes the nearer of the best cube colour and the best grey, the cube on a tie. For 128, 128, 128
// the cube offers 135 a channel at distance 147, while grey step (384 - 10) / 30 = 12 is exactly
// 128, so the result is 244.
int32_t terminal_colour_256(int32_t red, int32_t green, int32_t blue) {
  const int32_t r = nearest_cube_step(red), g = nearest_cube_step(green), b = nearest_cube_step(blue);
  const int32_t cube_distance =
      squared_distance(red, green, blue, cube_levels[r], cube_levels[g], cube_levels[b]);
  // The grey ramp 232..255 runs 8, 18, ..., 238.
  // The grey nearest the mean, the darker one on a tie.
  int32_t grey_step = (red + green + blue - 10) / 30;
  if (grey_step < 0) grey_step = 0;
  // White gives step 25, which would number past 255.
  if (grey_step > 23) grey_step = 23;
  const int32_t grey = 8 + 10 * grey_step;
  const int32_t grey_distance = squared_distance(red, green, blue, grey, grey, grey);
  if (grey_distance < cube_distance) return 232 + grey_step;
  return 16 + 36 * r + 6 * g + b;
}

// A size below 1 gives an empty area. For 80 x 24, the full width would need (240 + 4) / 8 = 30
// rows, too many, so the height decides: 24 rows, (384 + 3) / 6 = 64 columns, left 8, top 0.
TerminalArea terminal_area(int32_t terminal_columns, int32_t terminal_rows) {
  TerminalArea area;
  if (terminal_columns < 1 || terminal_rows < 1) return area;
  // 4:3 with two picture rows to a cell: rows = columns * 3 / 8.
  int64_t columns = terminal_columns;
  int64_t rows = (columns * 3 + 4) / 8;
  if (rows > terminal_rows) {
    rows = terminal_rows;
    columns = (rows * 16 + 3) / 6;
    if (columns > terminal_columns) columns = terminal_columns;
  }
  // A single column rounds to (3 + 4) / 8 = 0 rows.
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  area.columns = static_cast<int32_t>(columns);
  area.rows = static_cast<int32_t>(rows);
  area.left = static_cast<int32_t>((terminal_columns - columns) / 2);
  area.top = static_cast<int32_t>((terminal_rows - rows) / 2);
  return area;
}

// The screen record is updated as the bytes are made, not when they reach the terminal. A caller
// that drops them, or whose terminal was wiped, must clear screen.drawn to get a full redraw.
void terminal_picture_write(const uint8_t* indices, const uint8_t* colours, int32_t terminal_columns,
                            int32_t terminal_rows, TerminalColours mode, TerminalScreen& screen,
                            std::string& out) {
  const bool redraw = !screen.drawn || screen.terminal_columns != terminal_columns ||
                      screen.terminal_rows != terminal_rows || screen.colours != mode;
  if (redraw) {
    screen.drawn = true;
    screen.terminal_columns = terminal_columns;
    screen.terminal_rows = terminal_rows;
    screen.colours = mode;
    screen.area = terminal_area(terminal_columns, terminal_rows);
    screen.cells.assign(static_cast<size_t>(screen.area.columns) * static_cast<size_t>(screen.area.rows), 0);
  }
  const TerminalArea& area = screen.area;
  // Marks where to cut out back to if no cell turns out to differ.
  const size_t start = out.size();
  out += synchronized_begin;
  if (redraw) {
    // Clearing with a black background paints the bars around the picture.
    out += "\x1b[0;";
    append_colour(out, 48, as_sent(0, mode), mode);
    out += "m\x1b[2J";
  }
  const size_t header = out.size();
  uint32_t palette[256];
  for (int32_t index = 0; index < 256; ++index) {
    const uint8_t* colour = colours + 3 * index;
    palette[index] = (uint32_t{colour[0]} << 16) | (uint32_t{colour[1]} << 8) | colour[2];
  }
  Pen pen;
  const int32_t half_rows = area.rows * 2;
  for (int32_t row = 0; row < area.rows; ++row) {
    // Each boundary is computed from the same formula, so neighbouring ranges meet without gaps.
    // With 24 cell rows and 200 picture rows, row 0 covers 0..4 above and 4..8 below, ends
    // excluded. An empty area never reaches these divisions.
    const int32_t upper_y0 = (2 * row) * display_height / half_rows;
    const int32_t lower_y0 = (2 * row + 1) * display_height / half_rows;
    int32_t lower_y1 = (2 * row + 2) * display_height / half_rows;
    // With more half rows than picture rows a range can come out empty; it is widened to one
    // pixel, so rows repeat and the mean has something to divide by.
    int32_t upper_y1 = lower_y0 > upper_y0 ? lower_y0 : upper_y0 + 1;
    if (lower_y1 <= lower_y0) lower_y1 = lower_y0 + 1;
    for (int32_t column = 0; column < area.columns; ++column) {
      const int32_t x0 = column * display_width / area.columns;
      int32_t x1 = (column + 1) * display_width / area.columns;
      if (x1 <= x0) x1 = x0 + 1;
      const uint32_t upper = as_sent(mean_colour(indices, palette, x0, x1, upper_y0, upper_y1), mode);
      const uint32_t lower = as_sent(mean_colour(indices, palette, x0, x1, lower_y0, lower_y1), mode);
      const uint64_t cell = (uint64_t{upper} << 32) | lower;
      uint64_t& shown = screen.cells[static_cast<size_t>(row) * static_cast<size_t>(area.columns) +
                                     static_cast<size_t>(column)];
      // On a redraw the stored zeros stand for nothing shown: a cell that is truly 0 must still be
      // written.
      if (!redraw && shown == cell) continue;
      shown = cell;
      append_cell(out, pen, area.top + row, area.left + column, upper, lower, mode);
    }
  }
  // Only the opening frame was added, so it is taken back and out is left as it came.
  if (!redraw && out.size() == header) {
    out.resize(start);
    return;
  }
  out += synchronized_end;
}
