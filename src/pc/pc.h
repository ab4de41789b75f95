// What the core sees of the PC it runs on: the BIOS mode set, the I/O ports,
// the display memory, the DOS console keyboard and the command interpreter.
// Nothing else of the host reaches the core.
#pragma once
#include <cstdint>
#include <cstdio>

#include "pc/printable_text.h"  // names from outside as the console shows them

constexpr int32_t video_mode_text = 0x03;      // 80x25 colour text
constexpr int32_t video_mode_graphics = 0x13;  // 320x200, 256 colours

constexpr int32_t display_width = 320;
constexpr int32_t display_height = 200;
constexpr int32_t display_bytes = display_width * display_height;

// BIOS video service, interrupt 10h function 00h: set video mode.
void bios_set_video_mode(int32_t mode);

// One byte in from, or out to, an I/O port.
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);

// Display memory of mode 13h, at A000:0000.
extern uint8_t video_memory[display_bytes];

// DOS console services 0Bh (is a character waiting?) and 08h (read one, no echo).
bool console_key_waiting();
int32_t console_read_char();

// The command interpreter, for the one command line the program runs.
int32_t command_interpreter_run(const char* command_line);

// DOS 3Dh: opens a file to read in binary mode, as the C library's fopen(name, "rb").
// Only a regular file is opened, and opening never waits (as it would on a named pipe
// with no writer). nullptr when not opened; then `refusal` is nullptr when the name
// cannot be opened at all, or says what is there instead ("it is a folder", ...).
std::FILE* dos_open_file(const char* name, const char*& refusal);
