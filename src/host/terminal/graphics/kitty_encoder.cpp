/*
 * Turns a window of the picture into a PNG and writes the kitty commands that show or delete it.
 * kitty_png_window makes the PNG, and kitty_transmit encodes it as base64 and cuts it into chunks.
 * The shorter overloads pass on the whole picture or a zero place. Commands are appended to out,
 * while png is emptied first.
 */
#include "host/terminal/graphics/kitty_encoder.h"

#include "record/indexed_png.h"
#include "host/terminal/graphics/decimal.h"

bool kitty_png(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& png) {
  return kitty_png_window(indices, colours, k, PictureRect{0, 0, 320, 200}, png);
}

bool kitty_png_window(const uint8_t* indices, const uint8_t* colours, int32_t k, const PictureRect& window,
                      std::string& png) {
  png.clear();
  // These bounds keep the reads inside the 320x200 picture and the copy inside part's 64000 bytes.
  if (k < 1 || window.left < 0 || window.top < 0 || window.right > 320 || window.bottom > 200 ||
      window.left >= window.right || window.top >= window.bottom) {
    return false;
  }
  // Only the colours the window uses, in the palette's order: a smaller palette.
  uint8_t entry_of[256] = {};
  bool used[256] = {};
  for (int32_t y = window.top; y < window.bottom; ++y) {
    for (int32_t x = window.left; x < window.right; ++x) used[indices[y * 320 + x]] = true;
  }
  png_color palette[256];
  int32_t count = 0;
  for (int32_t entry = 0; entry < 256; ++entry) {
    if (!used[entry]) continue;
    // A window using only entries 3, 7 and 200 gets a palette of three, and entry_of maps them to
    // 0, 1 and 2. count is at most 255 here, so it fits the byte.
    entry_of[entry] = static_cast<uint8_t>(count);
    palette[count++] = png_color{colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2]};
  }
  const int32_t width = window.right - window.left;
  const int32_t height = window.bottom - window.top;
  uint8_t part[64000];
  for (int32_t y = 0; y < height; ++y) {
    // Rows are packed at the window's width, not at 320, and carry the new palette numbers.
    for (int32_t x = 0; x < width; ++x) part[y * width + x] = entry_of[indices[(window.top + y) * 320 + window.left + x]];
  }
  IndexedPngOutput output;
  output.bytes = &png;
  // Level 8 finds the k times repeated rows and pixels that level 6 partly misses (9
  // adds little and costs twice the time).
  output.compression_level = 8;
  return write_indexed_png(IndexedPngPicture{part, width, width, height, palette, count}, k, k, output);
}

void base64_append(const uint8_t* data, size_t length, std::string& out) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // Three bytes make 24 bits, taken six at a time from the top: "Man" is 0x4D616E, giving 19,
    // 22, 5 and 46, or "TWFu". The first shift leaves just six bits and needs no mask.
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += alphabet[group >> 18];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  // One or two bytes left over are filled up with zero bits, and = pads the group to four
  // characters: "M" gives "TQ==", "Ma" gives "TWE=".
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
  kitty_transmit(png, image_id, KittyPlace{}, out);
}

void kitty_transmit(const std::string& png, uint32_t image_id, const KittyPlace& place, std::string& out) {
  std::string encoded;
  base64_append(reinterpret_cast<const uint8_t*>(png.data()), png.size(), encoded);
  size_t offset = 0;
  // The body runs once even for an empty png, so a closing chunk with m=0 is still sent.
  do {
    // 10000 characters go as 4096, 4096 and 1808. The protocol wants every chunk but the last to
    // be a multiple of four long, which 4096 is.
    const size_t length = encoded.size() - offset < kitty_chunk_characters ? encoded.size() - offset
                                                                           : kitty_chunk_characters;
    const bool more = offset + length < encoded.size();
    out += "\x1b_G";
    // Only the first chunk describes the image: a=T sends and shows it, f=100 says PNG, t=d says
    // the data is in the command, C=1 leaves the cursor. Later chunks carry just q and m.
    if (offset == 0) {
      out += "a=T,f=100,t=d,i=";
      append_decimal(image_id, out);
      out += ",p=1,C=1,";
      // An offset of 0 is the protocol's default and is left out. The test also keeps a negative
      // value from becoming a huge number in the cast.
      if (place.x_offset > 0) {
        out += "X=";
        append_decimal(static_cast<uint32_t>(place.x_offset), out);
        out += ',';
      }
      if (place.y_offset > 0) {
        out += "Y=";
        append_decimal(static_cast<uint32_t>(place.y_offset), out);
        out += ',';
      }
      if (place.z_index > 0) {
        out += "z=";
        append_decimal(static_cast<uint32_t>(place.z_index), out);
        out += ',';
      }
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
