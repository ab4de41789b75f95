// What object_file.o reaches that an i386 test program built from the DOS build's
// objects never calls (console and file I/O, the PC's command interpreter and file
// open): each traps. Included by one source file of each such program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

[[noreturn]] inline void not_called_here() { __builtin_trap(); }

extern "C" {
FILE* stdout;
int fputs(const char*, FILE*) { not_called_here(); }
int fflush(FILE*) { not_called_here(); }
int getchar() { not_called_here(); }
FILE* fopen(const char*, const char*) { not_called_here(); }
size_t fread(void*, size_t, size_t, FILE*) { not_called_here(); }
int ferror(FILE*) { not_called_here(); }
int fclose(FILE*) { not_called_here(); }
}
int32_t command_interpreter_run(const char*) { not_called_here(); }
std::FILE* dos_open_file(const char*, const char*&) { not_called_here(); }
