// dos_settings: the DOS build's settings reader, the same objects LORQUITH.EXE links,
// run as a static i386 Linux program. `dos_settings VARIABLE VALUE` writes one line:
// what the value reads as (a choice's name, a frame count, the path, "unset"), or the
// refusal; status 2 for a refusal, 3 for a variable the table does not name.
#include <cstdint>

#include "pc/settings_table.h"

namespace {

int32_t linux_call(int32_t number, int32_t a, int32_t b, int32_t c) {
  int32_t result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
  return result;
}

[[noreturn]] void linux_exit(int32_t status) {
  linux_call(1, status, 0, 0);
  __builtin_unreachable();
}

bool write_all(const char* at, int32_t count) {
  while (count > 0) {
    const int32_t put = linux_call(4, 1, reinterpret_cast<int32_t>(at), count);
    if (put <= 0) return false;
    at += put;
    count -= put;
  }
  return true;
}

bool write_line(const char* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return write_all(text, length) && write_all("\n", 1);
}

bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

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

}  // namespace

extern "C" [[noreturn]] void harness_start(int32_t* stack) {
  linux_exit(run(stack[0], reinterpret_cast<char**>(stack + 1)));
}

// The process starts with argc at the stack pointer.
__asm__(
    ".globl _start\n"
    "_start:\n"
    "  movl %esp, %eax\n"
    "  andl $-16, %esp\n"
    "  subl $12, %esp\n"
    "  pushl %eax\n"
    "  call harness_start\n");
