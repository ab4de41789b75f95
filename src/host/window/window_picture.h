// The window's pixels, drawn on the CPU: the 320x200 picture scaled to where
// its layout puts it, black around it. The scale is the layout's: a whole-number
// enlargement with nearest pixels, then a bilinear scale to the shown size,
// sampling at output pixel centres with weights in 1/256, across and then
// down, each channel rounded after each; where the enlargement is the whole
// scale nothing is blended.
#pragma once
#include <cstdint>
#include <vector>

#include "host/window/window_layout.h"

// One colour as a window pixel: 0xAARRGGBB, alpha opaque.
inline uint32_t window_pixel(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xff000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
}

// The plain form, one output pixel at a time: the reference the fast one is tested against.
uint32_t window_pixel_at(const uint8_t* indices, const uint32_t* palette, const WindowLayout& layout, int32_t x,
                         int32_t y);

// Where one output column or row of the shown rectangle samples the picture:
// source pixels first and second, and the weight of second in 1/256 (0 when
// only first is seen).
struct PictureSample {
  int32_t first;
  int32_t second;
  int32_t weight;
};
PictureSample picture_sample(int32_t shown, int32_t source_size, int32_t prescale, int32_t size);

class WindowPicture {
 public:
  // The window's size and the picture's place in it; the tables are made again only when they change.
  void set_layout(int32_t window_width, int32_t window_height, const WindowLayout& layout);

  // Writes the whole window into pixels (pitch in pixels).
  void draw(const uint8_t* indices, const uint32_t* palette, uint32_t* pixels, int32_t pitch);

 private:
  const uint32_t* scaled_row(int32_t source_row);

  int32_t window_width_ = -1;
  int32_t window_height_ = -1;
  WindowLayout layout_;
  std::vector<PictureSample> columns_, rows_;
  bool columns_pure_ = true;
  // The picture being drawn, and each of its rows scaled across, made at
  // most once a picture (stamped with the picture's number).
  const uint8_t* indices_ = nullptr;
  const uint32_t* palette_ = nullptr;
  std::vector<uint32_t> scaled_rows_;
  std::vector<uint32_t> scaled_stamp_;
  uint32_t stamp_ = 0;
};
