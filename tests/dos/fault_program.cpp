// FAULT.EXE: the DOS start-up with a program that faults on purpose, as
// FAULT=divide, protection or (anything else) invalid-opcode asks. Standard
// error is first joined to standard output, so the stub's message is captured.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos_services.h"

int main(int, char**) {
  RealRegisters r{};
  r.ebx = 1;
  r.ecx = 2;
  dos_call(0x4600, r);  // handle 2 becomes a copy of handle 1
  const char* kind = std::getenv("FAULT");
  if (kind == nullptr) kind = "";
  std::fputs("faulting\n", stdout);
  std::fflush(stdout);
  if (std::strcmp(kind, "divide") == 0) {
    __asm__ volatile("xorl %%ecx, %%ecx\n\tdivl %%ecx" : : : "eax", "ecx", "edx");
  } else if (std::strcmp(kind, "protection") == 0) {
    __asm__ volatile("movw $0x1234, %%ax\n\tmovw %%ax, %%ds" : : : "eax");
  } else {
    __builtin_trap();
  }
  std::fputs("still running\n", stdout);
  return 0;
}
