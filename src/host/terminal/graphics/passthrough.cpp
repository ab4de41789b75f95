#include "host/terminal/graphics/passthrough.h"

namespace {

// Screen keeps 768 bytes of a string; the rest would be lost.
constexpr size_t screen_piece = 760;

}  // namespace

bool inside_tmux(const char* tmux) { return tmux != nullptr && tmux[0] != '\0'; }

Passthrough passthrough_from(const char* tmux, const char* sty) {
  if (inside_tmux(tmux)) return Passthrough::tmux;
  if (sty != nullptr && sty[0] != '\0') return Passthrough::screen;
  return Passthrough::none;
}

void tmux_wrap(const char* bytes, size_t length, std::string& out) {
  out += "\x1bPtmux;";
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\x1b') out += '\x1b';
    out += bytes[i];
  }
  out += "\x1b\\";
}

void screen_wrap(const char* bytes, size_t length, std::string& out) {
  // In screen's string ESC \ ends it, ESC ESC is one ESC, and ESC before any
  // other byte is kept with it; so a piece may end in ESC (its own ESC \ then
  // stands for ESC and the end) but never hold ESC \.
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && end - at < screen_piece) {
      const bool escape = bytes[end] == '\x1b';
      ++end;
      if (escape && end < length && bytes[end] == '\\') break;
    }
    out += "\x1bP";
    out.append(bytes + at, end - at);
    out += "\x1b\\";
    at = end;
  }
}

void passthrough_wrap(Passthrough passthrough, const char* bytes, size_t length, std::string& out) {
  switch (passthrough) {
    case Passthrough::tmux:
      tmux_wrap(bytes, length, out);
      return;
    case Passthrough::screen:
      screen_wrap(bytes, length, out);
      return;
    case Passthrough::none:
      break;
  }
  out.append(bytes, length);
}
