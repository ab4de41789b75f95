/*
 * Decodes what a program sent to a terminal, so that it can be compared as pixels and bytes.
 * decode_sixel walks the bytes once, painting register numbers into a pixel array, and stops at
 * the first fault, which it names in its result. decode_png feeds bytes from memory to libpng,
 * whose errors jump back into read_png_rows and come out as a result that is not ok. base64_decode
 * stands apart and reports through its fault argument.
 */
#include "support/terminal_pictures.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

// Leaves `at` on the first byte that is no digit. With no digit at all the result is 0, so an
// omitted number counts as zero.
int32_t read_number(const std::string& text, size_t& at) {
  int32_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
  return value;
}

// The result has at least one element, so callers may use numbers[0] unchecked: "1;1;320;200"
// gives four numbers, an empty text gives {0}.
std::vector<int32_t> read_numbers(const std::string& text, size_t& at) {
  std::vector<int32_t> numbers{read_number(text, at)};
  while (at < text.size() && text[at] == ';') {
    ++at;
    numbers.push_back(read_number(text, at));
  }
  return numbers;
}

}  // namespace

SixelImage decode_sixel(const std::string& bytes) {
  SixelImage image;
  const std::string start = "\x1bP0;1;0q";
  if (bytes.compare(0, start.size(), start) != 0) {
    image.fault = "no sixel start";
    return image;
  }
  size_t at = start.size();
  int32_t x = 0;
  int32_t band = 0;
  int32_t colour = 0;
  char last = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    // ESC may only begin the two closing bytes; a lone ESC at the end is a fault too. Here `last`
    // still holds the byte before it.
    if (c == '\x1b') {
      if (bytes.substr(at) != "\x1b\\") image.fault = "bytes after the string terminator";
      image.ends_on_new_line = last == '-';
      return image;
    }
    last = c;
    ++at;
    if (c == '"') {
      const std::vector<int32_t> raster = read_numbers(bytes, at);
      // Only square pixels are taken, and pixels already laid out mean that a raster came before.
      if (raster.size() != 4 || raster[0] != 1 || raster[1] != 1 || !image.pixels.empty()) {
        image.fault = "bad raster attributes";
        return image;
      }
      image.width = raster[2];
      image.height = raster[3];
      image.pixels.assign(static_cast<size_t>(image.width * image.height), -1);
    } else if (c == '#') {
      const std::vector<int32_t> numbers = read_numbers(bytes, at);
      // "#5" selects register 5; "#5;2;100;0;0" also defines it, in RGB percent.
      if (numbers[0] > 255 || (numbers.size() != 1 && (numbers.size() != 5 || numbers[1] != 2))) {
        image.fault = "bad colour introducer";
        return image;
      }
      colour = numbers[0];
      if (numbers.size() == 5) {
        image.defined[colour] = true;
        for (int32_t component = 0; component < 3; ++component) image.percent[colour][component] = numbers[2 + component];
      }
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be painted over it.
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int32_t count = 1;
      char sixel = c;
      if (c == '!') {
        // "!12~" paints '~' twelve times. A missing count reads as 0 and a missing sixel becomes
        // 0, so both end as a bad repeat.
        count = read_number(bytes, at);
        sixel = at < bytes.size() ? bytes[at++] : 0;
        if (sixel < '?' || sixel > '~' || count <= 0) {
          image.fault = "bad repeat";
          return image;
        }
      }
      for (int32_t i = 0; i < count; ++i, ++x) {
        for (int32_t row = 0; row < 6; ++row) {
          // The lowest bit is the top row. 'A' less '?' is 2, so only row 1 is painted, which in
          // band 2 is y = 13. Clear bits keep what an earlier colour left, and may lie outside the
          // raster.
          if (((sixel - '?') >> row & 1) == 0) continue;
          const int32_t y = band * 6 + row;
          if (x >= image.width || y >= image.height) {
            image.fault = "a pixel outside the raster";
            return image;
          }
          image.pixels[y * image.width + x] = colour;
        }
      }
    } else {
      image.fault = std::string("unexpected byte ") + c;
      return image;
    }
  }
  image.fault = "no string terminator";
  return image;
}

// On a fault the bytes decoded so far are still returned, so the caller must look at fault, which
// is left untouched on success.
std::vector<uint8_t> base64_decode(const std::string& text, std::string& fault) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  if (text.size() % 4 != 0) {
    fault = "base64 not in groups of four";
    return out;
  }
  for (size_t at = 0; at < text.size(); at += 4) {
    uint32_t group = 0;
    int32_t padding = 0;
    for (size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      const size_t value = c == '=' ? 0 : alphabet.find(c);
      // Padding is accepted only in the last group of four.
      if (value == std::string::npos || (c == '=' && at + 4 != text.size())) {
        fault = "bad base64";
        return out;
      }
      padding += c == '=';
      group = group << 6 | static_cast<uint32_t>(value);
    }
    // "TWE=" has one padding sign and gives two bytes, "Ma"; two signs would leave one byte.
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(group));
  }
  return out;
}

namespace {

// A cursor over borrowed bytes, which must outlive the reading.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

void read_from_memory(png_structp png, png_bytep data, size_t length) {
  MemoryReader& reader = *static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error does not return: it ends in png_fault, so the copy below never runs past the end.
  if (reader.at + length > reader.bytes->size()) png_error(png, "past the end");
  std::memcpy(data, reader.bytes->data() + reader.at, length);
  reader.at += length;
}

// libpng requires that an error handler never returns. The jump lands at the setjmp in
// read_png_rows.
void png_fault(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The setjmp has to come before the first read, and this frame must stay live while libpng may
// jump to it. On false, decoded may be partly filled.
bool read_png_rows(png_structp png, png_infop info, DecodedPng& decoded) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) return false;
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  for (int entry = 0; entry < entries; ++entry) {
    decoded.palette.insert(decoded.palette.end(), {palette[entry].red, palette[entry].green, palette[entry].blue});
  }
  decoded.indices.resize(static_cast<size_t>(decoded.width) * decoded.height);
  for (uint32_t y = 0; y < decoded.height; ++y) png_read_row(png, decoded.indices.data() + y * decoded.width, nullptr);
  // Reads on through the end chunk, without which decode_png would take the rest for bytes left
  // over.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

DecodedPng decode_png(const std::vector<uint8_t>& bytes) {
  DecodedPng decoded;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fault, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&bytes, 0};
  png_set_read_fn(png, &reader, read_from_memory);
  // The position counts only after the reading, so the order of the two operands matters.
  decoded.ok = read_png_rows(png, info, decoded) && reader.at == bytes.size();
  // Reached after a libpng error as well, since the jump ends inside read_png_rows.
  png_destroy_read_struct(&png, &info, nullptr);
  return decoded;
}

