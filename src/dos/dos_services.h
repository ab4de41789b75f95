// The DOS services the C library and the hardware layer share, on DOS handles.
#pragma once
#include <cstdint>

#include "dos/real_mode.h"

// Interrupt 21h with AH (and AL) from function; false when DOS reports an error through
// the carry flag, with errno set from its code.
bool dos_call(uint16_t function, RealRegisters& registers);

// Reads or writes up to bytes; the count moved, or -1 with errno set.
int32_t dos_read(int32_t handle, void* buffer, uint32_t bytes);
int32_t dos_write(int32_t handle, const void* buffer, uint32_t bytes);

bool dos_is_device(int32_t handle);
// A byte can be read from the handle now (a device has one waiting, a file is not at its end).
bool dos_input_ready(int32_t handle);

int32_t dos_open(const char* path, bool for_writing);  // -1 with errno set
bool dos_close(int32_t handle);

// Where the program's environment lies: "NAME=value" strings, an empty one after the last.
const char* dos_environment();

// The program's command line as DOS passed it (the PSP's command tail), without the CR.
const char* dos_command_tail();
