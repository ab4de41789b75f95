#include "host/terminal/graphics/kitty_encoder.h"

#include "record/indexed_png.h"
#include "host/terminal/graphics/decimal.h"

bool kitty_png(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& png) {
  png.clear();
  if (k < 1) return false;
  png_color palette[256];
  for (int32_t entry = 0; entry < 256; ++entry) {
    palette[entry] = png_color{colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2]};
  }
  IndexedPngOutput output;
  output.bytes = &png;
  // Level 6 finds the k times repeated rows and pixels that level 1 mostly misses.
  output.compression_level = 6;
  return write_indexed_png(indices, palette, k, output);
}

void base64_append(const uint8_t* data, size_t length, std::string& out) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += alphabet[group >> 18];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  if (i + 1 == length) {
    const uint32_t group = uint32_t{data[i]} << 16;
    out += alphabet[group >> 18];
    out += alphabet[group >> 12 & 63];
    out += "==";
  } else if (i + 2 == length) {
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
    out += alphabet[group >> 18];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += '=';
  }
}

void kitty_transmit(const std::string& png, uint32_t image_id, std::string& out) {
  std::string encoded;
  base64_append(reinterpret_cast<const uint8_t*>(png.data()), png.size(), encoded);
  size_t offset = 0;
  do {
    const size_t length = encoded.size() - offset < kitty_chunk_characters ? encoded.size() - offset
                                                                           : kitty_chunk_characters;
    const bool more = offset + length < encoded.size();
    out += "\x1b_G";
    if (offset == 0) {
      out += "a=T,f=100,t=d,i=";
      append_decimal(image_id, out);
      out += ",p=1,C=1,";
    }
    out += more ? "q=2,m=1;" : "q=2,m=0;";
    out.append(encoded, offset, length);
    out += "\x1b\\";
    offset += length;
  } while (offset < encoded.size());
}

void kitty_delete(uint32_t image_id, std::string& out) {
  out += "\x1b_Ga=d,d=I,i=";
  append_decimal(image_id, out);
  out += ",q=2\x1b\\";
}
