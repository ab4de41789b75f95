// The string functions of the DOS C library, plain byte loops.
#include <cerrno>
#include <cstring>

extern "C" {

// Holds the library's errno and the routines that copy, fill, compare and search bytes. Copies and
// fills use the processor's repeat instructions, while comparisons and searches step byte by byte.
// memmove passes memcpy the cases where an ascending copy is right, and strcmp is strncmp with a
// bound no string reaches.
int errno;

void* memcpy(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  // An ascending copy is right when the target starts at or below the source, or past its end.
  // Otherwise it would overwrite bytes not yet read: moving AB up by one would leave AAA, so the
  // loop below starts from the last byte.
  if (d <= s || d >= s + bytes) return memcpy(to, from, bytes);
  while (bytes > 0) {
    --bytes;
    d[bytes] = s[bytes];
  }
  return to;
}

void* memset(void* to, int value, size_t bytes) {
  auto* d = static_cast<unsigned char*>(to);
  __asm__ volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t bytes) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < bytes; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, static_cast<size_t>(-1)); }

int strncmp(const char* a, const char* b, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // The bytes are compared as unsigned, so 0x80 sorts above 0x7F.
    if (x != y) return x < y ? -1 : 1;
    // Both strings end here; going on would read past their terminators.
    if (x == 0) return 0;
  }
  return 0;
}

char* strchr(const char* text, int character) {
  for (;; ++text) {
    // The match comes before the end test, so a search for 0 returns the terminator's address.
    if (*text == static_cast<char>(character)) return const_cast<char*>(text);
    if (*text == 0) return nullptr;
  }
}

char* strerror(int error) {
  switch (error) {
    case 0: return const_cast<char*>("Success");
    case ENOENT: return const_cast<char*>("No such file or directory");
    case EIO: return const_cast<char*>("Input/output error");
    case EBADF: return const_cast<char*>("Bad file descriptor");
    case ENOMEM: return const_cast<char*>("Cannot allocate memory");
    case EACCES: return const_cast<char*>("Permission denied");
    case EEXIST: return const_cast<char*>("File exists");
    case EINVAL: return const_cast<char*>("Invalid argument");
    case EMFILE: return const_cast<char*>("Too many open files");
    case ENOSPC: return const_cast<char*>("No space left on device");
    case ERANGE: return const_cast<char*>("Numerical result out of range");
    default: return const_cast<char*>("Unknown error");
  }
}

}  // extern "C"
