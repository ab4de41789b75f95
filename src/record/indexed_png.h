// The 320x200 picture as an 8-bit indexed PNG, every pixel a k x k block: for
// the PNG recorder (k = 1, to a file; or any block size) and the kitty pictures (in memory).
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>

struct IndexedPngOutput {
  FILE* file = nullptr;            // written to this file, or else
  std::string* bytes = nullptr;    // appended to these bytes
  int32_t compression_level = -1;  // zlib's, -1 for libpng's own
};

// False when k < 1 or libpng fails, a write to the file included (errno then says why).
bool write_indexed_png(const uint8_t* indices, const png_color* palette, int32_t k, const IndexedPngOutput& output);

// The same with every pixel a block across pixels wide and down pixels high.
bool write_indexed_png(const uint8_t* indices, const png_color* palette, int32_t across, int32_t down,
                       const IndexedPngOutput& output);

// A part of a picture (at most 320x200): rows of width indices, stride apart,
// into a palette of the given number of colours (1..256).
struct IndexedPngPicture {
  const uint8_t* indices;
  int32_t stride;
  int32_t width;
  int32_t height;
  const png_color* palette;
  int32_t colours;
};

bool write_indexed_png(const IndexedPngPicture& picture, int32_t across, int32_t down, const IndexedPngOutput& output);
