// Where the picture goes in a graphics terminal: the largest whole k for
// which 320k x 200k pixels fit the window with a text row to spare (a picture
// touching the last row scrolls some terminals), centred on cells.
#pragma once
#include <cstdint>

#include "host/terminal/graphics/terminal_probe.h"

struct CellPixels {
  int32_t width = 0;
  int32_t height = 0;
};

// The size of a cell in pixels: as the terminal told it, else its window size
// over the cells, else the pixel fields of the terminal's window size
// (TIOCGWINSZ) over the cells; zero when none is known.
CellPixels terminal_cell_pixels(const TerminalAnswers& answers, int32_t columns, int32_t rows, int32_t tty_width,
                                int32_t tty_height);

// The largest picture the terminal shows in its protocol, 0 where there is no
// limit. xterm drops a sixel picture beyond its maxGraphicSize (1000 x 1000
// unless set) whole, and does not answer the geometry query: a sixel terminal
// that does not tell its geometry is held to that.
constexpr int32_t sixel_untold_limit = 1000;

struct PictureLimit {
  int32_t width = 0;
  int32_t height = 0;
};

PictureLimit picture_limit(TerminalGraphics graphics, const TerminalAnswers& answers);

struct PicturePlacement {
  int32_t k = 0;     // 0: not even one pixel a pixel fits
  int32_t left = 0;  // the first column and row, from 0
  int32_t top = 0;
  int32_t columns = 0;  // the cells the picture covers, the last ones in part
  int32_t rows = 0;
};

// The placement in a terminal of columns x rows cells of the given size, k
// capped by the picture limit where one is given (0: none).
PicturePlacement picture_placement(int32_t columns, int32_t rows, CellPixels cell, int32_t max_width,
                                   int32_t max_height);
