#include "host/terminal/graphics/sixel_encoder.h"
#include "host/terminal/graphics/decimal.h"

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

void append_register(int32_t number, int32_t entry, const uint8_t* colours, std::string& out) {
  out += '#';
  append_decimal(number, out);
  out += ";2";
  for (int32_t component = 0; component < 3; ++component) {
    out += ';';
    append_decimal(sixel_percent(colours[entry * 3 + component]), out);
  }
}

// One picture column's share of a band: a colour and the band's rows it paints.
struct ColumnPaint {
  uint8_t entry;
  uint8_t rows;
};

// The sixels of a band, pass after pass: each pass paints one of each column's
// colours, going on with the colour of the column before where the column has
// it (selecting a register costs its number), else with one the next column
// goes on with. A colour may also paint the rows of the colours a later pass
// paints over, which lets a run go on. selections (where given) counts each
// colour's selections; out (where given) gets the sixels. Runs are taken on the
// picture's columns, each worth its width inside the window (k, or less at the
// window's edges).
void paint_band(ColumnPaint (*paints)[band_rows], int32_t* paint_count, const uint8_t* register_of,
                const int32_t* span, int32_t first_x, int32_t end_x, int32_t* selections, std::string* out) {
  bool first_pass = true;
  int32_t current = -1;  // the colour selected
  for (;;) {
    int32_t last = end_x - 1;
    while (last >= first_x && paint_count[last] == 0) --last;
    if (last < first_x) return;
    if (out != nullptr && !first_pass) *out += '$';
    first_pass = false;
    int32_t run_entry = -1;  // -1: a skip
    uint8_t run_rows = 0;
    int32_t run_width = 0;
    auto flush = [&] {
      if (run_width == 0) return;
      if (run_entry >= 0 && run_entry != current) {
        current = run_entry;
        if (selections != nullptr) ++selections[current];
        if (out != nullptr) {
          *out += '#';
          append_decimal(register_of[current], *out);
        }
      }
      if (out != nullptr) append_run(static_cast<char>('?' + run_rows), run_width, *out);
      run_width = 0;
    };
    for (int32_t x = first_x; x <= last; ++x) {
      int32_t entry = -1;
      uint8_t rows = 0;
      const int32_t count = paint_count[x];
      if (count > 0) {
        ColumnPaint* column = paints[x];
        int32_t pick = -1;
        for (int32_t i = 0; i < count && pick < 0; ++i) {
          if (column[i].entry == run_entry) pick = i;
        }
        for (int32_t i = 0; i < count && pick < 0 && x < last; ++i) {
          for (int32_t j = 0; j < paint_count[x + 1] && pick < 0; ++j) {
            if (paints[x + 1][j].entry == column[i].entry) pick = i;
          }
        }
        if (pick < 0) pick = 0;
        entry = column[pick].entry;
        uint8_t later = 0;
        for (int32_t i = 0; i < count; ++i) {
          if (i != pick) later = static_cast<uint8_t>(later | column[i].rows);
        }
        rows = column[pick].rows;
        // The run's rows where they hold this colour's and no row painted before.
        if (entry == run_entry && (run_rows & rows) == rows && (run_rows & ~(rows | later)) == 0) {
          rows = run_rows;
        } else {
          rows = static_cast<uint8_t>(rows | later);
        }
        column[pick] = column[count - 1];
        paint_count[x] = count - 1;
      }
      if (run_width > 0 && (entry != run_entry || rows != run_rows)) flush();
      run_entry = entry;
      run_rows = rows;
      run_width += span[x];
    }
    flush();
  }
}

}  // namespace

void sixel_window(const uint8_t* indices, const uint8_t* colours, int32_t k, const PixelWindow& window,
                  std::string& out) {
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

  out += "\x1bP0;1;0q\"1;1;";
  append_decimal(window.width, out);
  out += ';';
  append_decimal(window.height, out);

  // Each band's columns: the colours to paint and their rows.
  static_assert(band_rows <= 8);
  ColumnPaint paints[picture_width][band_rows];
  int32_t paint_count[picture_width];
  auto band_at = [&](int32_t band_top) {
    for (int32_t x = first_x; x < end_x; ++x) paint_count[x] = 0;
    for (int32_t row = 0; row < band_rows && band_top + row < window.height; ++row) {
      const int32_t line = (window.top + band_top + row) / k * picture_width;
      const uint8_t bit = static_cast<uint8_t>(1u << row);
      for (int32_t x = first_x; x < end_x; ++x) {
        const uint8_t entry = indices[line + x];
        ColumnPaint* column = paints[x];
        int32_t i = 0;
        while (i < paint_count[x] && column[i].entry != entry) ++i;
        if (i == paint_count[x]) {
          column[i] = ColumnPaint{entry, 0};
          ++paint_count[x];
        }
        column[i].rows = static_cast<uint8_t>(column[i].rows | bit);
      }
    }
  };
  // The bands once to count how often each colour is selected, then to paint.
  int32_t selections[256] = {};
  uint8_t register_of[256] = {};
  for (int32_t band_top = 0; band_top < window.height; band_top += band_rows) {
    band_at(band_top);
    paint_band(paints, paint_count, register_of, span, first_x, end_x, selections, nullptr);
  }
  // The registers numbered from the colour selected most often down, so that
  // those get the shortest numbers; equal counts keep the palette's order.
  int32_t by_count[256];
  int32_t used = 0;
  for (int32_t entry = 0; entry < 256; ++entry) {
    if (selections[entry] > 0) by_count[used++] = entry;
  }
  for (int32_t i = 1; i < used; ++i) {
    const int32_t entry = by_count[i];
    int32_t j = i;
    for (; j > 0 && selections[by_count[j - 1]] < selections[entry]; --j) by_count[j] = by_count[j - 1];
    by_count[j] = entry;
  }
  for (int32_t number = 0; number < used; ++number) {
    register_of[by_count[number]] = static_cast<uint8_t>(number);
    append_register(number, by_count[number], colours, out);
  }
  for (int32_t band_top = 0; band_top < window.height; band_top += band_rows) {
    band_at(band_top);
    if (band_top > 0) out += '-';
    paint_band(paints, paint_count, register_of, span, first_x, end_x, nullptr, &out);
  }
  out += "\x1b\\";
}

void sixel_picture(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& out) {
  if (k < 1 || k > picture_width) return;
  sixel_window(indices, colours, k, PixelWindow{0, 0, picture_width * k, picture_height * k}, out);
}
