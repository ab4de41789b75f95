// Terminal pictures read back as a terminal would: a sixel image painted into
// its registers, a kitty command's base64 and the indexed PNG it carries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A sixel image read back as a terminal would paint it: the raster size, the
// registers in percent, and for every pixel the register painted last (-1: none).
struct SixelImage {
  std::string fault;  // empty when the image parsed
  int32_t width = 0;
  int32_t height = 0;
  int32_t percent[256][3] = {};
  bool defined[256] = {};
  std::vector<int32_t> pixels;
  bool ends_on_new_line = false;
};

// bytes: one device control string, from ESC P 0;1;0 q to ESC backslash.
SixelImage decode_sixel(const std::string& bytes);

std::vector<uint8_t> base64_decode(const std::string& text, std::string& fault);

struct DecodedPng {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> indices;
};

// An 8-bit indexed PNG; not ok for any other kind or bytes left over.
DecodedPng decode_png(const std::vector<uint8_t>& bytes);
