#include "files/reports.h"

#include <unistd.h>

#include <cstdio>

#include "pc/printable_text.h"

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

std::string shown_text(const std::string& from, size_t most_bytes) {
  // Every byte becomes at most six ("\u202E" stands for three), and "..." may follow.
  const size_t taken = from.size() < most_bytes ? from.size() : most_bytes;
  const size_t seen = from.size() > taken ? taken + 1 : taken;  // the byte after the cut tells a split character
  std::string text(taken * 6 + 4, '\0');
  const int32_t length = append_shown_bytes(text.data(), static_cast<int32_t>(text.size()), 0, from.data(),
                                            static_cast<int32_t>(seen), static_cast<int32_t>(taken));
  text.resize(static_cast<size_t>(length));
  return text;
}
