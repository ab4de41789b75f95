// The frame of a test program built from the DOS build's objects and run as a static
// i386 Linux program: system calls, and a start that calls run(argc, argv) and exits
// with what it returns. Included by one source file of each such program.
#pragma once
#include <cstdint>

int32_t run(int32_t argc, char** argv);

namespace i386_linux {

inline int32_t call(int32_t number, int32_t a, int32_t b, int32_t c) {
  int32_t result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c) : "memory");
  return result;
}

[[noreturn]] inline void exit_with(int32_t status) {
  call(1, status, 0, 0);
  __builtin_unreachable();
}

inline int32_t read_some(void* to, int32_t count) { return call(3, 0, reinterpret_cast<int32_t>(to), count); }

// Standard input into `to` until its end or `capacity` bytes: the count, or -1.
inline int32_t read_all(void* to, int32_t capacity) {
  auto* at = static_cast<char*>(to);
  int32_t size = 0;
  while (size < capacity) {
    const int32_t got = read_some(at + size, capacity - size);
    if (got < 0) return -1;
    if (got == 0) break;
    size += got;
  }
  return size;
}

// Writes every byte to standard output.
inline bool write_all(const void* bytes, int32_t count) {
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const int32_t put = call(4, 1, reinterpret_cast<int32_t>(at), count);
    if (put <= 0) return false;
    at += put;
    count -= put;
  }
  return true;
}

}  // namespace i386_linux

// Not inline: only _start calls it.
extern "C" [[noreturn]] __attribute__((used)) void harness_start(int32_t* stack) {
  i386_linux::exit_with(run(stack[0], reinterpret_cast<char**>(stack + 1)));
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
