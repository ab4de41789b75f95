/*
 * Works out how large the picture can be and where it sits. terminal_cell_pixels finds the size of
 * a cell and picture_limit the largest picture the protocol allows; picture_placement takes such
 * values and gives the scale and the cells covered. An unknown cell size is zero, which leads to a
 * placement with k = 0.
 */
#include "host/terminal/graphics/picture_scale.h"

#include <algorithm>

namespace {

constexpr int32_t picture_width = 320;
constexpr int32_t picture_height = 200;
// Beyond any real window; keeps the products below in 32 bits.
constexpr int32_t max_cells = 10'000;
constexpr int32_t max_cell_pixels = 1'000;

// Rounds up, so a cell covered in part counts: 640 pixels over cells 9 wide take 72.
int32_t cells_for(int32_t pixels, int32_t cell) { return (pixels + cell - 1) / cell; }

}  // namespace

CellPixels terminal_cell_pixels(const TerminalAnswers& answers, int32_t columns, int32_t rows, int32_t tty_width,
                                int32_t tty_height) {
  CellPixels cell;
  // The first source with all its values above zero decides. If its division gives 0, as 60 pixels
  // over 80 columns do, the size is unknown and later sources are not tried.
  if (answers.cell_width > 0 && answers.cell_height > 0) {
    cell = CellPixels{answers.cell_width, answers.cell_height};
  } else if (columns > 0 && rows > 0 && answers.window_width > 0 && answers.window_height > 0) {
    cell = CellPixels{answers.window_width / columns, answers.window_height / rows};
  } else if (columns > 0 && rows > 0 && tty_width > 0 && tty_height > 0) {
    cell = CellPixels{tty_width / columns, tty_height / rows};
  }
  if (cell.width <= 0 || cell.height <= 0 || cell.width > max_cell_pixels || cell.height > max_cell_pixels) {
    return CellPixels{};
  }
  return cell;
}

PictureLimit picture_limit(TerminalGraphics graphics, const TerminalAnswers& answers) {
  // Only sixel is capped; a zero limit means none to picture_placement.
  if (graphics != TerminalGraphics::sixel) return PictureLimit{};
  if (answers.sixel_max_width > 0 && answers.sixel_max_height > 0) {
    return PictureLimit{answers.sixel_max_width, answers.sixel_max_height};
  }
  return PictureLimit{sixel_untold_limit, sixel_untold_limit};
}

PicturePlacement picture_placement(int32_t columns, int32_t rows, CellPixels cell, int32_t max_width,
                                   int32_t max_height) {
  PicturePlacement placement;
  if (columns <= 0 || rows <= 1 || columns > max_cells || rows > max_cells || cell.width <= 0 ||
      cell.height <= 0 || cell.width > max_cell_pixels || cell.height > max_cell_pixels) {
    return placement;
  }
  // The smaller direction decides. 100 x 30 cells of 10 x 20 pixels allow 1000 / 320 = 3 across
  // but 29 * 20 / 200 = 2 down, so k is 2.
  int32_t k = std::min(columns * cell.width / picture_width, (rows - 1) * cell.height / picture_height);
  // A limit of 1000 x 1000 allows 3 across and 5 down, so k is at most 3. A width limit under 320
  // leaves no room even for k = 1.
  if (max_width > 0) k = std::min(k, max_width / picture_width);
  if (max_height > 0) k = std::min(k, max_height / picture_height);
  if (k <= 0) return placement;
  placement.k = k;
  placement.columns = cells_for(picture_width * k, cell.width);
  placement.rows = cells_for(picture_height * k, cell.height);
  // In the example above the picture covers 64 x 20 cells, so it starts at column 18 and row 4. An
  // odd spare cell goes to the right or below, and the last row is kept out of the centring.
  placement.left = (columns - placement.columns) / 2;
  placement.top = (rows - 1 - placement.rows) / 2;
  return placement;
}
