#include "host/terminal/graphics/sixel_encoder.h"
#include "host/terminal/graphics/decimal.h"

#include <cstring>

namespace {

constexpr int32_t picture_width = 320;
constexpr int32_t picture_height = 200;
constexpr int32_t band_rows = 6;

int32_t six_bit_level(int32_t value) { return (value * 63 + 127) / 255; }

// One sixel character repeated: "!n" pays off from four on.
void append_run(char sixel, int32_t count, std::string& out) {
  if (count >= 4) {
    out += '!';
    append_decimal(count, out);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

int32_t sixel_percent(int32_t value) {
  int32_t percent = (value * 100 + 127) / 255;
  if (six_bit_level(percent * 255 / 100) != six_bit_level(value)) ++percent;
  return percent;
}

void sixel_picture(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& out) {
  if (k < 1) return;
  const int32_t width = picture_width * k;
  const int32_t height = picture_height * k;
  out += "\x1bP0;1;0q\"1;1;";
  append_decimal(width, out);
  out += ';';
  append_decimal(height, out);
  for (int32_t entry = 0; entry < 256; ++entry) {
    out += '#';
    append_decimal(entry, out);
    out += ";2";
    for (int32_t component = 0; component < 3; ++component) {
      out += ';';
      append_decimal(sixel_percent(colours[entry * 3 + component]), out);
    }
  }

  // The six bits of each colour in each picture column of a band. A scaled
  // column repeats its picture column k times, so the runs are taken on the
  // picture's columns and multiplied.
  static_assert(band_rows <= 8);
  uint8_t bits[256][picture_width];
  bool used[256] = {};
  int32_t used_list[256];
  int32_t first_column[256];
  int32_t last_column[256];
  for (int32_t band_top = 0; band_top < height; band_top += band_rows) {
    int32_t used_count = 0;
    for (int32_t row = 0; row < band_rows && band_top + row < height; ++row) {
      const uint8_t* line = indices + (band_top + row) / k * picture_width;
      const uint8_t bit = static_cast<uint8_t>(1u << row);
      for (int32_t x = 0; x < picture_width; ++x) {
        const uint8_t entry = line[x];
        if (!used[entry]) {
          used[entry] = true;
          used_list[used_count++] = entry;
          first_column[entry] = x;
          last_column[entry] = x;
          std::memset(bits[entry], 0, sizeof bits[entry]);
        }
        bits[entry][x] |= bit;
        if (x < first_column[entry]) first_column[entry] = x;
        if (x > last_column[entry]) last_column[entry] = x;
      }
    }
    if (band_top > 0) out += '-';
    for (int32_t u = 0; u < used_count; ++u) {
      const int32_t entry = used_list[u];
      used[entry] = false;
      if (u > 0) out += '$';
      out += '#';
      append_decimal(entry, out);
      const uint8_t* column = bits[entry];
      const int32_t last = last_column[entry] + 1;
      if (first_column[entry] > 0) append_run('?', first_column[entry] * k, out);
      for (int32_t x = first_column[entry]; x < last;) {
        int32_t end = x + 1;
        while (end < last && column[end] == column[x]) ++end;
        append_run(static_cast<char>('?' + column[x]), (end - x) * k, out);
        x = end;
      }
    }
  }
  out += "\x1b\\";
}
