// printf-style formatting for the DOS C library: flags - and 0, a width, a
// precision, the lengths hh h l ll z, and the conversions d i u x X c s %.
#pragma once
#include <stdarg.h>
#include <stddef.h>

// As vsnprintf: writes at most capacity - 1 characters and a zero, returns the full length.
int format_text(char* text, size_t capacity, const char* format, va_list arguments);
