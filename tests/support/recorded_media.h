// Reading back what the recorder wrote: GIF frames as a player shows them, PNG files as stored.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folder_entries(const std::string& folder);

// One frame of a GIF as a player shows it: the whole canvas in RGB.
struct GifFrame {
  int32_t delay = 0;  // hundredths
  int32_t width = 0, height = 0;  // the canvas
  std::vector<uint8_t> rgb;
  bool operator==(const GifFrame&) const = default;
};

std::vector<GifFrame> decode_gif(const std::string& path);

struct PngImage {
  bool indexed_8_bit = false;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> indices;
};

PngImage read_png(const std::string& path);
