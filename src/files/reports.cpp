#include "files/reports.h"

#include <unistd.h>

#include <cstdio>

namespace {
bool graphics_on = false;
std::string held_lines;
}  // namespace

void report_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  if (graphics_on && isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1) held_lines += line;
}

void reports_graphics_mode(bool on) { graphics_on = on; }

void reports_text_screen_cleared() {
  if (held_lines.empty()) return;
  std::fputs(held_lines.c_str(), stderr);
  held_lines.clear();
}
