#include "host/terminal/graphics/passthrough.h"

bool inside_tmux(const char* tmux) { return tmux != nullptr && tmux[0] != '\0'; }

void tmux_wrap(const char* bytes, size_t length, std::string& out) {
  out += "\x1bPtmux;";
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\x1b') out += '\x1b';
    out += bytes[i];
  }
  out += "\x1b\\";
}
