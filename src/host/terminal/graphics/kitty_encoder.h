// The picture for the kitty graphics protocol: an indexed PNG scaled by a
// whole k, sent base64 in chunks and shown at the cursor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kitty_chunk_characters = 4096;

// The picture (64000 indices, 768 colours 0..255) as an 8-bit indexed PNG of
// 320k x 200k pixels, zlib level 6, in png. False when k < 1 or libpng fails.
bool kitty_png(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& png);

void base64_append(const uint8_t* data, size_t length, std::string& out);

// Appends the commands that send png as image image_id (replacing an image of
// that id, placement 1 included) and show it at the cursor without moving the
// cursor, quietly: kitty sends no answer.
void kitty_transmit(const std::string& png, uint32_t image_id, std::string& out);

// Appends the command that deletes image image_id and its placements.
void kitty_delete(uint32_t image_id, std::string& out);
