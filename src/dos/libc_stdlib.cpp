// getenv on the DOS environment, system through the command interpreter, exit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos_services.h"

// Looks up environment values, runs commands through the interpreter, parses numbers and ends the
// program. system finds the interpreter with getenv, then hands DOS a length-prefixed tail and a
// parameter block as real-mode segment and offset pairs. strtol narrows what strtoll returns, and
// exit closes the streams before control goes back to DOS.
void close_all_streams();

namespace {

// EXEC's parameter block: the environment (0: a copy of ours), the command tail, two FCBs.
struct [[gnu::packed]] ExecBlock {
  uint16_t environment;
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

// An unopened FCB: the default drive, a blank name.
struct BlankFcb {
  uint8_t drive = 0;
  char name[11] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint8_t rest[25] = {};
};

constexpr size_t longest_tail = 126;  // the tail's length byte and CR fill the 128 bytes

}  // namespace

extern "C" {

char* getenv(const char* name) {
  const size_t length = strlen(name);
  for (const char* entry = dos_environment(); *entry != 0; entry += strlen(entry) + 1) {
    // The '=' test stops a name from matching a longer one: PATH agrees with the first four
    // characters of PATHEXT=, but index 4 holds E. The result points into the environment itself,
    // not a copy.
    if (strncmp(entry, name, length) == 0 && entry[length] == '=') return const_cast<char*>(entry + length + 1);
  }
  return nullptr;
}

// "%COMSPEC% /C command", run with EXEC; its exit code, or -1 with errno set when it could not run.
int system(const char* command) {
  const char* interpreter = getenv("COMSPEC");
  if (command == nullptr) return interpreter != nullptr ? 1 : 0;
  if (interpreter == nullptr) {
    errno = ENOENT;
    return -1;
  }
  static char tail[128];
  const char lead[] = " /C ";
  const size_t command_length = strlen(command);
  if (sizeof lead - 1 + command_length > longest_tail) {
    errno = EINVAL;
    return -1;
  }
  // For DIR the count is 4 + 3 = 7, DIR starts at index 5 and the CR, left out of the count, is at
  // 8. The longest command, 122 characters, puts the CR in the last byte.
  tail[0] = static_cast<char>(sizeof lead - 1 + command_length);
  memcpy(tail + 1, lead, sizeof lead - 1);
  memcpy(tail + sizeof lead, command, command_length);
  tail[sizeof lead + command_length] = '\r';

  static BlankFcb fcb1, fcb2;
  static ExecBlock block;
  block = ExecBlock{0, real_offset(tail), real_segment(tail), real_offset(&fcb1), real_segment(&fcb1),
                    real_offset(&fcb2), real_segment(&fcb2)};
  // The child writes to the same handles, so text still buffered here would otherwise appear after
  // its output.
  fflush(stdout);
  fflush(stderr);
  RealRegisters r{};
  r.ds = real_segment(interpreter);
  r.edx = real_offset(interpreter);
  r.es = real_segment(&block);
  r.ebx = real_offset(&block);
  if (!dos_call(0x4B00, r)) return -1;
  RealRegisters status{};
  dos_call(0x4D00, status);
  return static_cast<int>(status.eax & 0xFF);
}

long long strtoll(const char* text, char** end, int base) {
  const char* at = text;
  while (*at == ' ' || *at == '\t') ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  const char* digits = at;
  unsigned long long magnitude = 0;
  bool overflow = false;
  const unsigned long long limit = negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL;
  for (; *at >= '0' && *at <= '9' && *at - '0' < base; ++at) {
    const unsigned digit = static_cast<unsigned>(*at - '0');
    // Tested before multiplying, so magnitude can't wrap: in base 10 a positive 922337203685477580
    // accepts a further 7 but not 8. After an overflow the scan goes on, so end still lands past
    // the last digit.
    if (magnitude > (limit - digit) / static_cast<unsigned>(base)) overflow = true;
    if (!overflow) magnitude = magnitude * static_cast<unsigned>(base) + digit;
  }
  if (at == digits) {
    if (end != nullptr) *end = const_cast<char*>(text);
    return 0;
  }
  if (end != nullptr) *end = const_cast<char*>(at);
  if (overflow) {
    errno = ERANGE;
    return negative ? static_cast<long long>(0x8000000000000000ULL) : 0x7FFFFFFFFFFFFFFFLL;
  }
  return negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
}

long strtol(const char* text, char** end, int base) {
  const long long value = strtoll(text, end, base);
  // A value that strtoll has clamped fails this test too, so both overflows end at the 32-bit
  // limits.
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) {
    errno = ERANGE;
    return value > 0 ? 0x7FFFFFFFL : -0x7FFFFFFFL - 1;
  }
  return static_cast<long>(value);
}

void exit(int status) {
  close_all_streams();
  return_to_dos(static_cast<uint32_t>(status) & 0xFF);
}

}  // extern "C"
