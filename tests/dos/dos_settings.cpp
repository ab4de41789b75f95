// dos_settings: the DOS build's settings reader, the same objects LORQUITH.EXE links,
// run as a static i386 Linux program. `dos_settings VARIABLE VALUE` writes one line:
// what the value reads as (a choice's name, a frame count, the path, "unset"), or the
// refusal; status 2 for a refusal, 3 for a variable the table does not name.
#include <cstdint>

#include "i386_linux_program.h"
#include "pc/settings_table.h"

namespace {

bool write_line(const char* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return i386_linux::write_all(text, length) && i386_linux::write_all("\n", 1);
}

bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

int32_t run(int32_t argc, char** argv) {
  if (argc != 3) return 3;
  for (int32_t i = 0; i < setting_count; ++i) {
    const auto setting = static_cast<Setting>(i);
    const SettingRule& rule = setting_rule(setting);
    if (!same_text(argv[1], rule.variable)) continue;
    static char refusal[setting_refusal_capacity];
    SettingValue read;
    if (!read_setting(setting, argv[2], read, refusal)) return write_line(refusal) ? 2 : 1;
    if (!read.given) return write_line("unset") ? 0 : 1;
    if (rule.kind == SettingKind::choice) return write_line(rule.choices[read.choice]) ? 0 : 1;
    if (rule.kind == SettingKind::path) return write_line(argv[2]) ? 0 : 1;
    char digits[24];
    int32_t at = sizeof digits - 1;
    digits[at] = 0;
    uint64_t frames = static_cast<uint64_t>(read.frames);
    do {
      digits[--at] = static_cast<char>('0' + frames % 10);
      frames /= 10;
    } while (frames != 0);
    return write_line(digits + at) ? 0 : 1;
  }
  return 3;
}

