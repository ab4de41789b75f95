// The 32-bit image's way back to real mode: the BIOS and DOS services, run by
// the start-up stub with interrupts on, and the return to DOS.
#pragma once
#include <cstdint>

// Registers in and out of one real-mode interrupt; the layout is shared with start16.asm.
struct RealRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
  uint16_t flags, ds, es;
  uint8_t interrupt;
  uint8_t unused;
};
static_assert(sizeof(RealRegisters) == 36);

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;

// The image's header, at the image's first byte; the stub fills in its part.
struct ImageHeader {
  uint32_t magic;
  uint32_t entry;
  uint32_t resume;
  uint32_t file_end;
  uint32_t memory_end;
  uint32_t call_real_offset;
  uint16_t call_real_selector;
  uint16_t psp_segment;
  uint32_t exit_offset;
  uint16_t exit_selector;
  uint16_t unused;
  uint32_t registers_address;
};

extern "C" ImageHeader image_header;

// The stub's side of real_interrupt: the interrupt and registers are in its shared block.
extern "C" void call_real_interrupt();

// Runs the interrupt with the registers given; they hold the results afterwards.
void real_interrupt(uint8_t number, RealRegisters& registers);

// The image lies below 1 MB: a linear address is a real-mode segment and offset.
inline uint16_t real_segment(const void* address) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address) >> 4);
}
inline uint16_t real_offset(const void* address) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address) & 15);
}
inline void* linear_address(uint16_t segment, uint16_t offset) {
  return reinterpret_cast<void*>((static_cast<uintptr_t>(segment) << 4) + offset);
}

// Back to real mode and to DOS with the status; files are the caller's to close.
extern "C" [[noreturn]] void return_to_dos(uint32_t status);
