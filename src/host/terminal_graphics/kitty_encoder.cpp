/*
 * Turns a 320x200 picture of palette indices into a PNG enlarged k times and wraps it in escape
 * sequences of the kitty graphics protocol. kitty_png replaces its output string with the PNG;
 * kitty_transmit takes such a string, encodes it through base64_append and cuts the text into
 * chunks; kitty_delete names the image by the same id. Transmit and delete append to out, so
 * several commands can be gathered in one string.
 */
#include "host/terminal_graphics/kitty_encoder.h"
#include "host/terminal_graphics/decimal.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

constexpr int32_t picture_width = 320;
constexpr int32_t picture_height = 200;

[[noreturn]] void quiet_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_png_warning(png_structp, png_const_charp) {}

void append_to_string(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// Only plain locals between the set jump and the long jump: it skips destructors.
bool write_png(const uint8_t* indices, const png_color* palette, int32_t k, uint8_t* row, std::string& png_bytes) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in any libpng call below comes back here through quiet_png_error, with a nonzero
  // value. Bytes already appended to png_bytes stay there, so the caller must go by the result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &png_bytes, append_to_string, flush_nothing);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  const int32_t width = picture_width * k;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(picture_height * k), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int32_t y = 0; y < picture_height; ++y) {
    const uint8_t* line = indices + y * picture_width;
    // With k = 3 a row is 960 wide: x 0 to 2 take line[0], and x 959 takes line[319].
    for (int32_t x = 0; x < width; ++x) row[x] = line[x / k];
    for (int32_t repeat = 0; repeat < k; ++repeat) png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}


}  // namespace

// colours must hold 768 bytes, red, green and blue for each of 256 entries. The row buffer is
// allocated here, outside write_png, so that its destructor still runs after a long jump.
bool kitty_png(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& png) {
  png.clear();
  if (k < 1) return false;
  png_color palette[256];
  for (int32_t entry = 0; entry < 256; ++entry) {
    palette[entry] = png_color{colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2]};
  }
  std::vector<uint8_t> row(static_cast<size_t>(picture_width) * static_cast<size_t>(k));
  return write_png(indices, palette, k, row.data(), png);
}

void base64_append(const uint8_t* data, size_t length, std::string& out) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  // Bytes 77, 97, 110 make the group 0x4D616E, whose four 6-bit parts 19, 22, 5, 46 give "TWFu".
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += alphabet[group >> 18];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  // One byte left over gives two characters and two pads: 77 alone becomes "TQ==".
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
  // The body runs once even for an empty PNG, which sends a single chunk without data.
  do {
    const size_t length = encoded.size() - offset < kitty_chunk_characters ? encoded.size() - offset
                                                                           : kitty_chunk_characters;
    // False when the text ends exactly at the chunk's limit, so no empty chunk follows.
    const bool more = offset + length < encoded.size();
    out += "\x1b_G";
    // Only the first chunk describes the image; the later ones carry just q and m.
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
