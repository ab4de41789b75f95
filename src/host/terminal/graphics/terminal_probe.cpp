#include "host/terminal/graphics/terminal_probe.h"

#include <cstring>

namespace {

constexpr int32_t max_parameters = 16;
constexpr int32_t max_parameter = 1'000'000;

struct ControlSequence {
  char prefix = 0;        // '?' or '>' before the parameters, else 0
  char intermediate = 0;  // '$' and such before the final byte, else 0
  char final = 0;
  int32_t count = 0;  // parameters, an empty one as 0
  int32_t parameters[max_parameters] = {};
};

// Reads the control sequence whose parameters start at bytes[at]; the index
// past it, or 0 when it is cut off.
size_t read_control_sequence(const char* bytes, size_t length, size_t at, ControlSequence& sequence) {
  if (at < length && (bytes[at] == '?' || bytes[at] == '>' || bytes[at] == '=')) sequence.prefix = bytes[at++];
  bool in_parameter = false;
  for (; at < length; ++at) {
    const char c = bytes[at];
    if (c >= '0' && c <= '9') {
      if (!in_parameter) {
        in_parameter = true;
        if (sequence.count < max_parameters) sequence.parameters[sequence.count] = 0;
      }
      if (sequence.count < max_parameters) {
        int32_t& value = sequence.parameters[sequence.count];
        value = value >= max_parameter ? max_parameter : value * 10 + (c - '0');
      }
    } else if (c == ';') {
      if (!in_parameter && sequence.count < max_parameters) sequence.parameters[sequence.count] = 0;
      if (sequence.count < max_parameters) ++sequence.count;
      in_parameter = false;
    } else if (c >= 0x20 && c <= 0x2f) {
      sequence.intermediate = c;
    } else if (c >= 0x40 && c <= 0x7e) {
      if (in_parameter && sequence.count < max_parameters) ++sequence.count;
      sequence.final = c;
      return at + 1;
    } else {
      return at;  // not a control sequence after all: read on from here
    }
  }
  return 0;
}

// False where the sequence answers none of the queries: a key typed meanwhile.
bool take_control_sequence(const ControlSequence& s, TerminalAnswers& answers) {
  const int32_t* p = s.parameters;
  if (s.prefix == '?' && s.final == 'S' && s.intermediate == 0 && s.count >= 3 && p[1] == 0) {
    if (p[0] == 1) answers.colour_registers = p[2];
    if (p[0] == 2 && s.count >= 4) {
      answers.sixel_max_width = p[2];
      answers.sixel_max_height = p[3];
    }
    return true;
  }
  if (s.prefix == '?' && s.final == 'S') return true;  // a refused graphics attribute
  if (s.prefix == 0 && s.final == 't' && s.intermediate == 0 && s.count == 3) {
    if (p[0] == 6) {
      answers.cell_height = p[1];
      answers.cell_width = p[2];
    } else if (p[0] == 4) {
      answers.window_height = p[1];
      answers.window_width = p[2];
    }
    return true;
  }
  if (s.prefix == '?' && s.final == 'y' && s.intermediate == '$' && s.count == 2 && p[0] == 2026) {
    answers.synchronized_output = p[1] == 1 || p[1] == 2;
    return true;
  }
  if (s.prefix == '?' && s.final == 'c' && s.intermediate == 0) {
    answers.attributes_arrived = true;
    for (int32_t i = 1; i < s.count; ++i) answers.sixel = answers.sixel || p[i] == 4;
    return true;
  }
  return false;
}

void keep_typed(const char* bytes, size_t length, TerminalAnswers& answers) {
  const size_t room = sizeof answers.typed - static_cast<size_t>(answers.typed_count);
  const size_t kept = length < room ? length : room;
  for (size_t i = 0; i < kept; ++i) answers.typed[answers.typed_count++] = bytes[i];
}

// The string command from bytes[at] up to its string terminator; the index past
// the terminator, or 0 when it has not arrived.
size_t string_end(const char* bytes, size_t length, size_t at) {
  for (; at + 1 < length; ++at) {
    if (bytes[at] == '\x1b' && bytes[at + 1] == '\\') return at + 2;
  }
  return 0;
}

// A kitty graphics answer "Gi=31;OK" (keys in any order, the message after ';').
void take_kitty_answer(const char* text, size_t length, TerminalAnswers& answers) {
  if (length == 0 || text[0] != 'G') return;
  const char* semicolon = static_cast<const char*>(std::memchr(text, ';', length));
  if (semicolon == nullptr) return;
  const size_t keys_length = static_cast<size_t>(semicolon - text) - 1;
  std::string keys = ",";  // built by appends: gcc 12 warns, wrongly, of an overlap at "," + std::string
  keys.append(text + 1, keys_length).append(",");
  const std::string message(semicolon + 1, text + length);
  if (keys.find(",i=31,") != std::string::npos && message == "OK") answers.kitty_graphics = true;
}

}  // namespace

std::string terminal_probe_query() {
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
         "\x1b[?1;3;256S"                               // 256 sixel colour registers, please
         "\x1b[?2;1S"                                   // the sixel geometry
         "\x1b[16t"                                     // the cell size in pixels
         "\x1b[14t"                                     // the window size in pixels
         "\x1b[?2026$p"                                 // synchronized output
         "\x1b[c";                                      // primary attributes
}

bool terminal_may_probe(const char* term) {
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "linux") != 0 && std::strcmp(term, "dumb") != 0;
}

TerminalAnswers terminal_probe_parse(const char* bytes, size_t length) {
  TerminalAnswers answers;
  size_t at = 0;
  while (at + 1 < length && !answers.attributes_arrived) {
    if (bytes[at] != '\x1b') {
      keep_typed(bytes + at, 1, answers);
      ++at;
      continue;
    }
    if (bytes[at + 1] == '[') {
      ControlSequence sequence;
      const size_t end = read_control_sequence(bytes, length, at + 2, sequence);
      if (end == 0) break;
      const size_t next = end > at + 2 ? end : at + 2;
      if (sequence.final == 0 || !take_control_sequence(sequence, answers)) keep_typed(bytes + at, next - at, answers);
      at = next;
      if (answers.attributes_arrived) answers.answer_bytes = at;
    } else if (bytes[at + 1] == '_' || bytes[at + 1] == 'P') {
      const size_t end = string_end(bytes, length, at + 2);
      if (end == 0) break;
      if (bytes[at + 1] == '_') take_kitty_answer(bytes + at + 2, end - 2 - (at + 2), answers);
      at = end;
    } else {
      keep_typed(bytes + at, 1, answers);
      at += 1;
    }
  }
  // A lone last byte before any answer is a key too.
  if (!answers.attributes_arrived && length > 0 && at + 1 == length && bytes[at] != '\x1b') {
    keep_typed(bytes + at, 1, answers);
  }
  return answers;
}

TerminalGraphics terminal_graphics_choice(const TerminalAnswers& answers) {
  if (answers.kitty_graphics) return TerminalGraphics::kitty;
  if (answers.sixel && answers.colour_registers >= 256) return TerminalGraphics::sixel;
  return TerminalGraphics::blocks;
}
