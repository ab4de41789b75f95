/*
 * Console text goes to standard output, flushed at once on each call.
 */
#include <cstdio>

#include "pc/host.h"

void NullHost::write_console_text(const char* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}
