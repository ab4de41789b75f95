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

namespace {

void append_register(int32_t entry, const uint8_t* colours, std::string& out) {
  out += '#';
  append_decimal(entry, out);
  out += ";2";
  for (int32_t component = 0; component < 3; ++component) {
    out += ';';
    append_decimal(sixel_percent(colours[entry * 3 + component]), out);
  }
}

// The image of the window: every pixel where shown is null, else those whose
// index differs from shown's. Runs are taken on the picture's columns, each
// worth its width inside the window (k, or less at the window's edges).
void sixel_image(const uint8_t* indices, const uint8_t* shown, const uint8_t* colours, int32_t k,
                 const PixelWindow& window, std::string& out) {
  // k is at most 320 so that the sizes stay far from overflowing.
  if (k < 1 || k > picture_width || window.width <= 0 || window.height <= 0 || window.left < 0 || window.top < 0 ||
      window.width > picture_width * k - window.left || window.height > picture_height * k - window.top) {
    return;
  }
  const int32_t right = window.left + window.width;
  const int32_t first_x = window.left / k;
  const int32_t end_x = (right - 1) / k + 1;
  int32_t span[picture_width];
  for (int32_t x = first_x; x < end_x; ++x) {
    const int32_t from = x * k > window.left ? x * k : window.left;
    const int32_t to = (x + 1) * k < right ? (x + 1) * k : right;
    span[x] = to - from;
  }
  auto changed = [&](int32_t offset) { return shown == nullptr || shown[offset] != indices[offset]; };

  out += "\x1bP0;1;0q\"1;1;";
  append_decimal(window.width, out);
  out += ';';
  append_decimal(window.height, out);
  if (shown == nullptr) {
    for (int32_t entry = 0; entry < 256; ++entry) append_register(entry, colours, out);
  } else {
    bool needed[256] = {};
    for (int32_t y = window.top / k; y <= (window.top + window.height - 1) / k; ++y) {
      for (int32_t x = first_x; x < end_x; ++x) {
        const int32_t offset = y * picture_width + x;
        if (changed(offset)) needed[indices[offset]] = true;
      }
    }
    for (int32_t entry = 0; entry < 256; ++entry) {
      if (needed[entry]) append_register(entry, colours, out);
    }
  }

  // The six bits of each colour in each picture column of a band.
  static_assert(band_rows <= 8);
  uint8_t bits[256][picture_width];
  bool used[256] = {};
  int32_t used_list[256];
  int32_t first_column[256];
  int32_t last_column[256];
  for (int32_t band_top = 0; band_top < window.height; band_top += band_rows) {
    int32_t used_count = 0;
    for (int32_t row = 0; row < band_rows && band_top + row < window.height; ++row) {
      const int32_t line = (window.top + band_top + row) / k * picture_width;
      const uint8_t bit = static_cast<uint8_t>(1u << row);
      for (int32_t x = first_x; x < end_x; ++x) {
        if (!changed(line + x)) continue;
        const uint8_t entry = indices[line + x];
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
      int32_t skipped = 0;
      for (int32_t x = first_x; x < first_column[entry]; ++x) skipped += span[x];
      if (skipped > 0) append_run('?', skipped, out);
      for (int32_t x = first_column[entry]; x < last;) {
        int32_t width = span[x];
        int32_t end = x + 1;
        while (end < last && column[end] == column[x]) width += span[end++];
        append_run(static_cast<char>('?' + column[x]), width, out);
        x = end;
      }
    }
  }
  out += "\x1b\\";
}

}  // namespace

void sixel_picture(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& out) {
  if (k < 1 || k > picture_width) return;
  sixel_image(indices, nullptr, colours, k, PixelWindow{0, 0, picture_width * k, picture_height * k}, out);
}

void sixel_change(const uint8_t* indices, const uint8_t* shown, const uint8_t* colours, int32_t k,
                  const PixelWindow& window, std::string& out) {
  sixel_image(indices, shown, colours, k, window, out);
}
