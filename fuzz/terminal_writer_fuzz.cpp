// Random pictures on terminals of random sizes: the writer must never read or
// write out of bounds, and a refresh that writes only the changed cells must
// leave the terminal showing what a full redraw would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/terminal_picture.h"

namespace {

void fill(const uint8_t* data, size_t size, size_t offset, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = size == 0 ? 0 : data[(offset + i) % size];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t columns = 1 + ((data[0] | (data[1] << 8)) % 400);
  const int32_t rows = 1 + ((data[2] | (data[3] << 8)) % 200);
  const TerminalColours mode = (data[4] & 1) != 0 ? TerminalColours::direct_24bit : TerminalColours::cube_256;
  const uint8_t change_step = data[5];
  data += 6;
  size -= 6;

  static uint8_t first[64000], second[64000], colours[768];
  fill(data, size, 0, colours, sizeof colours);
  fill(data, size, 768, first, sizeof first);
  // The second picture differs from the first in a scattered set of pixels.
  for (size_t i = 0; i < sizeof second; ++i) {
    second[i] = (change_step != 0 && i % (change_step + 1u) == 0) ? static_cast<uint8_t>(first[i] + 1) : first[i];
  }

  TerminalScreen shown;
  std::string out;
  terminal_picture_write(first, colours, columns, rows, mode, shown, out);
  out.clear();
  terminal_picture_write(second, colours, columns, rows, mode, shown, out);

  TerminalScreen redrawn;
  std::string full;
  terminal_picture_write(second, colours, columns, rows, mode, redrawn, full);
  if (shown.cells != redrawn.cells) std::abort();
  return 0;
}
