// Any bytes as the terminal's answers: the parser must stay inside them, stop
// at the primary attributes, never read an answer that is not there, and keep
// what it takes as typed within its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/terminal/graphics/terminal_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const TerminalAnswers answers = terminal_probe_parse(bytes, size);
  if (answers.answer_bytes > size) std::abort();
  if (answers.attributes_arrived != (answers.answer_bytes > 0)) std::abort();
  if (answers.attributes_arrived && bytes[answers.answer_bytes - 1] != 'c') std::abort();
  // What follows the primary attributes changes nothing.
  if (answers.attributes_arrived) {
    const TerminalAnswers before = terminal_probe_parse(bytes, answers.answer_bytes);
    if (before.answer_bytes != answers.answer_bytes || before.kitty_graphics != answers.kitty_graphics ||
        before.colour_registers != answers.colour_registers || before.sixel != answers.sixel) {
      std::abort();
    }
  }
  if (answers.colour_registers < 0 || answers.cell_width < 0 || answers.window_height < 0) std::abort();
  // What is kept as typed fits its room and never holds more than was given.
  if (answers.typed_count < 0 || answers.typed_count > static_cast<int32_t>(sizeof answers.typed) ||
      static_cast<size_t>(answers.typed_count) > size) {
    std::abort();
  }
  (void)terminal_graphics_choice(answers);
  return 0;
}
