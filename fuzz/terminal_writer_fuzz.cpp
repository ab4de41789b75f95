// Random pictures on terminals of random sizes in each colour form: the writer
// must never read or write out of bounds, and a refresh that writes only the
// changed cells must leave the terminal showing what a full redraw would. The
// bytes written are played on a small model of a terminal, so that is checked
// on what the terminal would show, not only on the writer's own record.
//
// An input: the colour form (byte 0), the terminal's size, the step of the
// second picture's changes, then the bytes that the colours and the picture
// repeat, so a few bytes make a whole picture. The size is two bytes, up to
// 32x16 cells; or 0xff and two 16-bit numbers, up to 400x200 cells, the larger
// sizes the rarer (they cost up to a thousand times more, and only the
// picture's area beyond 320 columns or 100 rows takes paths of its own).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/terminal_picture.h"

// The harness's own code is left without coverage instrumentation
// (fuzz/coverage_ignore.txt): its loops run over every byte written and would
// cost more than the writer, and the fuzzer is after the writer's coverage.
namespace picture_source {

// Fills out with the bytes repeated (zeros when there are none), by doubling.
void fill_repeating(const uint8_t* data, size_t size, uint8_t* out, size_t count) {
  if (size == 0) {
    std::memset(out, 0, count);
    return;
  }
  size_t done = size < count ? size : count;
  std::memcpy(out, data, done);
  while (done < count) {
    const size_t more = done < count - done ? done : count - done;
    std::memcpy(out + done, out, more);
    done += more;
  }
}

}  // namespace picture_source

namespace terminal_model {

// What a terminal shows: per cell the colours a half block was drawn in, as
// the writer sends them, or a clear's background.
struct ModelTerminal {
  static constexpr uint64_t unset = ~uint64_t{0};
  int32_t columns = 0, rows = 0;
  int32_t row = 0, column = 0;
  uint64_t foreground = unset, background = unset;
  std::vector<uint64_t> cells;  // (upper << 32) | lower for a block, background alone after a clear

  ModelTerminal(int32_t columns_, int32_t rows_)
      : columns(columns_), rows(rows_), cells(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), unset) {}
};

// The parameters of one CSI sequence, as many as the writer ever sends.
struct Parameters {
  uint32_t values[16];
  size_t count = 0;
};

// Reads parameters and the final byte; false past the end or on a malformed sequence.
bool read_parameters(const std::string& bytes, size_t& at, Parameters& p, char& final) {
  p.count = 1;
  p.values[0] = 0;
  for (; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c >= '0' && c <= '9') {
      if (p.values[p.count - 1] > 100000) return false;
      p.values[p.count - 1] = p.values[p.count - 1] * 10 + static_cast<uint32_t>(c - '0');
    } else if (c == ';') {
      if (p.count == 16) return false;
      p.values[p.count++] = 0;
    } else {
      final = c;
      ++at;
      return true;
    }
  }
  return false;
}

// Takes one colour from an SGR list at i; false when it is not a form the mode writes.
bool read_colour(const Parameters& parameters, size_t& i, TerminalColours mode, uint64_t& foreground,
                 uint64_t& background) {
  const uint32_t* p = parameters.values;
  const size_t count = parameters.count;
  const uint32_t code = p[i];
  if (mode == TerminalColours::standard_16) {
    if (code >= 30 && code <= 37) foreground = code - 30;
    else if (code >= 90 && code <= 97) foreground = code - 90 + 8;
    else if (code >= 40 && code <= 47) background = code - 40;
    else if (code >= 100 && code <= 107) background = code - 100 + 8;
    else return false;
    ++i;
    return true;
  }
  if (code != 38 && code != 48) return false;
  uint64_t& target = code == 38 ? foreground : background;
  if (mode == TerminalColours::cube_256) {
    if (i + 2 >= count || p[i + 1] != 5 || p[i + 2] > 255) return false;
    target = p[i + 2];
    i += 3;
    return true;
  }
  if (i + 4 >= count || p[i + 1] != 2 || p[i + 2] > 255 || p[i + 3] > 255 || p[i + 4] > 255) return false;
  target = (uint64_t{p[i + 2]} << 16) | (uint64_t{p[i + 3]} << 8) | p[i + 4];
  i += 5;
  return true;
}

// Whether the bytes at at begin with text (a literal).
bool starts_with(const std::string& bytes, size_t at, const char* text) {
  for (; *text != 0; ++text, ++at) {
    if (at >= bytes.size() || bytes[at] != *text) return false;
  }
  return true;
}

// Plays the bytes of one refresh on the model; aborts on anything the writer
// should never send.
void play(const std::string& bytes, TerminalColours mode, ModelTerminal& terminal) {
  Parameters p;
  size_t at = 0;
  while (at < bytes.size()) {
    if (starts_with(bytes, at, "\xe2\x96\x80")) {
      if (terminal.row >= terminal.rows || terminal.column >= terminal.columns) std::abort();
      if (terminal.foreground == ModelTerminal::unset || terminal.background == ModelTerminal::unset) std::abort();
      terminal.cells[static_cast<size_t>(terminal.row) * static_cast<size_t>(terminal.columns) +
                     static_cast<size_t>(terminal.column)] = (terminal.foreground << 32) | terminal.background;
      ++terminal.column;
      at += 3;
      continue;
    }
    if (!starts_with(bytes, at, "\x1b[")) std::abort();
    at += 2;
    if (starts_with(bytes, at, "?2026h") || starts_with(bytes, at, "?2026l")) {
      at += 6;
      continue;
    }
    char final = 0;
    if (!read_parameters(bytes, at, p, final)) std::abort();
    if (final == 'H') {
      if (p.count != 2 || p.values[0] < 1 || p.values[1] < 1) std::abort();
      terminal.row = static_cast<int32_t>(p.values[0] - 1);
      terminal.column = static_cast<int32_t>(p.values[1] - 1);
    } else if (final == 'J') {
      if (p.count != 1 || p.values[0] != 2 || terminal.background == ModelTerminal::unset) std::abort();
      for (uint64_t& cell : terminal.cells) cell = terminal.background;
    } else if (final == 'm') {
      for (size_t i = 0; i < p.count;) {
        if (p.values[i] == 0) {
          terminal.foreground = terminal.background = ModelTerminal::unset;
          ++i;
        } else if (!read_colour(p, i, mode, terminal.foreground, terminal.background)) {
          std::abort();
        }
      }
    } else {
      std::abort();
    }
  }
}

// Whether inside the picture's area the terminal shows the cells the writer records.
bool shows(const ModelTerminal& terminal, const TerminalScreen& screen) {
  const TerminalArea& area = screen.area;
  for (int32_t row = 0; row < area.rows; ++row) {
    for (int32_t column = 0; column < area.columns; ++column) {
      const uint64_t cell =
          screen.cells[static_cast<size_t>(row) * static_cast<size_t>(area.columns) + static_cast<size_t>(column)];
      const uint64_t drawn = terminal.cells[static_cast<size_t>(area.top + row) * static_cast<size_t>(terminal.columns) +
                                            static_cast<size_t>(area.left + column)];
      if (drawn != cell) return false;
    }
  }
  return true;
}

}  // namespace terminal_model

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const TerminalColours modes[4] = {TerminalColours::direct_24bit, TerminalColours::cube_256,
                                           TerminalColours::standard_16, TerminalColours::standard_16};
  const TerminalColours mode = modes[data[0] & 3];
  int32_t columns = 0, rows = 0;
  size_t header = 0;
  if (data[1] == 0xff) {
    if (size < 7) return 0;
    const uint32_t across = data[2] | (data[3] << 8), down = data[4] | (data[5] << 8);
    columns = 1 + static_cast<int32_t>((((across * across) >> 16) * 400) >> 16);
    rows = 1 + static_cast<int32_t>((((down * down) >> 16) * 200) >> 16);
    header = 6;
  } else {
    columns = 1 + data[1] % 32;
    rows = 1 + data[2] % 16;
    header = 3;
  }
  const uint8_t change_step = data[header];
  data += header + 1;
  size -= header + 1;

  static uint8_t first[64000], second[64000], colours[768];
  using picture_source::fill_repeating;
  using terminal_model::ModelTerminal;
  using terminal_model::play;
  using terminal_model::shows;
  fill_repeating(data, size, colours, sizeof colours);
  // The picture goes on where the colours left off in the repeating bytes.
  const size_t offset = size == 0 ? 0 : sizeof colours % size;
  std::vector<uint8_t> rotated(data, data + size);
  if (size != 0) std::rotate(rotated.begin(), rotated.begin() + static_cast<ptrdiff_t>(offset), rotated.end());
  fill_repeating(rotated.data(), size, first, sizeof first);
  // The second picture differs from the first in a scattered set of pixels.
  std::memcpy(second, first, sizeof second);
  if (change_step != 0) {
    for (size_t i = 0; i < sizeof second; i += change_step + 1u) second[i] = static_cast<uint8_t>(first[i] + 1);
  }

  TerminalScreen shown;
  ModelTerminal updated(columns, rows);
  std::string out;
  terminal_picture_write(first, colours, columns, rows, mode, shown, out);
  play(out, mode, updated);
  out.clear();
  terminal_picture_write(second, colours, columns, rows, mode, shown, out);
  play(out, mode, updated);

  TerminalScreen redrawn;
  ModelTerminal fresh(columns, rows);
  out.clear();
  terminal_picture_write(second, colours, columns, rows, mode, redrawn, out);
  play(out, mode, fresh);

  if (shown.cells != redrawn.cells || updated.cells != fresh.cells || !shows(fresh, redrawn)) std::abort();
  return 0;
}
