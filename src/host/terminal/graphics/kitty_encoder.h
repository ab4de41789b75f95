// The picture for the kitty graphics protocol: an indexed PNG scaled by a
// whole k, sent base64 in chunks and shown at the cursor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/terminal/graphics/picture_change.h"

constexpr size_t kitty_chunk_characters = 4096;

// The picture (64000 indices, 768 colours 0..255) as an 8-bit indexed PNG of
// 320k x 200k pixels, zlib level 8, its palette only the colours it uses, in
// png. False when k < 1 or libpng fails.
bool kitty_png(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& png);

// The same of a window of the picture: its pixels scaled by k. False also
// where the window is empty or not inside the picture.
bool kitty_png_window(const uint8_t* indices, const uint8_t* colours, int32_t k, const PictureRect& window,
                      std::string& png);

void base64_append(const uint8_t* data, size_t length, std::string& out);

// Appends the commands that send png as image image_id (replacing an image of
// that id, placement 1 included) and show it at the cursor without moving the
// cursor, quietly: kitty sends no answer.
void kitty_transmit(const std::string& png, uint32_t image_id, std::string& out);

// Where an image goes besides the cursor's cell: pixels right and down from
// that cell's top left (each less than a cell), and its layer (0 for the
// pictures, higher over them).
struct KittyPlace {
  int32_t x_offset = 0;
  int32_t y_offset = 0;
  int32_t z_index = 0;
};

void kitty_transmit(const std::string& png, uint32_t image_id, const KittyPlace& place, std::string& out);

// Appends the command that deletes image image_id and its placements.
void kitty_delete(uint32_t image_id, std::string& out);
