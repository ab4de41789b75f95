// Where two pictures differ in colour: what a GIF frame after the first must hold.
// A picture is 64000 palette indices with the 768 colours (0..255) they show;
// an index whose colour did not change counts as unchanged, and two indices of
// the same colour look the same.
#pragma once
#include <cstdint>

// Columns left..right - 1 of rows top..bottom - 1.
struct ChangedArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// Pixel by pixel through both palettes: the reference.
ChangedArea changed_area_plain(const uint8_t* before_indices, const uint8_t* before_colours,
                               const uint8_t* after_indices, const uint8_t* after_colours);

// The same area, found quickly: rows whose indices are equal under one palette
// are skipped, and a changed row is scanned from both ends, 8 pixels a step.
ChangedArea changed_area(const uint8_t* before_indices, const uint8_t* before_colours,
                         const uint8_t* after_indices, const uint8_t* after_colours);
