/*
 * Carries DOS requests from 32-bit code to real mode. Each service fills a register block,
 * dos_call adds the function number and runs interrupt 21h through real_interrupt, and the carry
 * flag decides between results and errno. Buffers and paths travel as segment and offset, so they
 * must lie below 1 MB. The environment and command tail are read straight from the PSP instead.
 */
#include "dos/dos_services.h"

#include <cerrno>

namespace {

int errno_from_dos(uint32_t code) {
  switch (code & 0xFFFF) {
    case 2:
    case 3: return ENOENT;
    case 4: return EMFILE;
    case 5: return EACCES;
    case 6: return EBADF;
    case 8: return ENOMEM;
    case 0x50: return EEXIST;
    default: return EIO;
  }
}

// Reads and writes go in pieces small enough for one real-mode segment.
constexpr uint32_t largest_piece = 0x8000;
constexpr uint16_t read_function = 0x3F00;
constexpr uint16_t write_function = 0x4000;

}  // namespace

// The register block is shared with the hardware interrupts' way to real mode, so no
// interrupt may come between filling it and reading the results.
void real_interrupt(uint8_t number, RealRegisters& registers) {
  auto* shared = reinterpret_cast<RealRegisters*>(image_header.registers_address);
  registers.interrupt = number;
  // The memory clobbers keep the compiler from moving the copies of the block past cli and sti.
  // Interrupts are on afterwards, whatever they were before.
  __asm__ volatile("cli" ::: "memory");
  *shared = registers;
  call_real_interrupt();
  registers = *shared;
  __asm__ volatile("sti" ::: "memory");
}

bool dos_call(uint16_t function, RealRegisters& registers) {
  registers.eax = (registers.eax & 0xFFFF0000u) | function;
  real_interrupt(0x21, registers);
  if ((registers.flags & carry_flag) == 0) return true;
  errno = errno_from_dos(registers.eax);
  return false;
}

namespace {

// Function 3Fh (read) or 40h (write), in pieces; a write that comes out short means a full disk.
int32_t dos_transfer(uint16_t function, int32_t handle, const void* buffer, uint32_t bytes) {
  const auto* at = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < bytes) {
    // A 64000-byte frame goes as 32768 and then 31232 bytes. real_offset is at most 15, so a piece
    // never runs past its segment.
    const uint32_t piece = bytes - done < largest_piece ? bytes - done : largest_piece;
    RealRegisters r{};
    r.ebx = static_cast<uint32_t>(handle);
    r.ecx = piece;
    r.ds = real_segment(at + done);
    r.edx = real_offset(at + done);
    // A read that fails after some bytes returns those bytes; a write that fails returns -1 even
    // if earlier pieces went out.
    if (!dos_call(function, r)) return done > 0 && function == read_function ? static_cast<int32_t>(done) : -1;
    const uint32_t moved = r.eax & 0xFFFF;
    done += moved;
    if (moved == piece) continue;
    if (function == read_function) break;
    errno = ENOSPC;
    return -1;
  }
  return static_cast<int32_t>(done);
}

}  // namespace

int32_t dos_read(int32_t handle, void* buffer, uint32_t bytes) {
  return dos_transfer(read_function, handle, buffer, bytes);
}

int32_t dos_write(int32_t handle, const void* buffer, uint32_t bytes) {
  return dos_transfer(write_function, handle, buffer, bytes);
}

bool dos_is_device(int32_t handle) {
  RealRegisters r{};
  r.ebx = static_cast<uint32_t>(handle);
  return dos_call(0x4400, r) && (r.edx & 0x80) != 0;
}

bool dos_input_ready(int32_t handle) {
  RealRegisters r{};
  r.ebx = static_cast<uint32_t>(handle);
  return dos_call(0x4406, r) && (r.eax & 0xFF) == 0xFF;
}

int32_t dos_open(const char* path, bool for_writing) {
  RealRegisters r{};
  r.ds = real_segment(path);
  r.edx = real_offset(path);
  // Creating empties a file that already exists; ecx is 0 from the initialiser, which gives it
  // normal attributes.
  const bool done = for_writing ? dos_call(0x3C00, r) : dos_call(0x3D00, r);  // create, or open to read
  return done ? static_cast<int32_t>(r.eax & 0xFFFF) : -1;
}

bool dos_close(int32_t handle) {
  RealRegisters r{};
  r.ebx = static_cast<uint32_t>(handle);
  return dos_call(0x3E00, r);
}

const char* dos_environment() {
  // The word at offset 2Ch of the PSP is the environment's segment.
  const auto* psp = static_cast<const uint16_t*>(linear_address(image_header.psp_segment, 0));
  return static_cast<const char*>(linear_address(psp[0x2C / 2], 0));
}

const char* dos_command_tail() {
  static char tail[128];
  const auto* psp = static_cast<const unsigned char*>(linear_address(image_header.psp_segment, 0));
  // Byte 80h holds the length and the text starts at 81h; the cap of 127 leaves room for the
  // closing zero.
  const int32_t length = psp[0x80] < 127 ? psp[0x80] : 127;
  for (int32_t i = 0; i < length; ++i) tail[i] = static_cast<char>(psp[0x81 + i]);
  tail[length] = 0;
  return tail;
}
