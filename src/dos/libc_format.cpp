// snprintf and vsnprintf of the DOS C library, over format_text.
#include <cstdio>

#include "dos/format.h"

extern "C" {

int vsnprintf(char* text, size_t capacity, const char* format, va_list arguments) {
  return format_text(text, capacity, format, arguments);
}

int snprintf(char* text, size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = format_text(text, capacity, format, arguments);
  va_end(arguments);
  return length;
}

}  // extern "C"
