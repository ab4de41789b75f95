// The DOS C library's formatting, built natively and held against the host's
// snprintf for the conversions the program uses and their edges.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dos/format.h"

namespace {

// The text is the whole buffer, with the terminator and any untouched filler, so comparing two of
// these also compares what was left unwritten.
struct Formatted {
  std::string text;
  int length;
};

// The buffer has one byte more than the formatter is told of; a write just past capacity replaces
// its '#' and shows up in the comparison.
Formatted ours(size_t capacity, const char* format, ...) {
  std::string buffer(capacity + 1, '#');
  va_list arguments;
  va_start(arguments, format);
  const int length = format_text(buffer.data(), capacity, format, arguments);
  va_end(arguments);
  return {buffer, length};
}

Formatted host(size_t capacity, const char* format, ...) {
  std::string buffer(capacity + 1, '#');
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer.data(), capacity, format, arguments);
  va_end(arguments);
  return {buffer, length};
}

// The arguments are evaluated twice, once per formatter, so they must have no side effects.
#define EXPECT_SAME(capacity, ...)                        \
  do {                                                    \
    const Formatted a = ours(capacity, __VA_ARGS__);      \
    const Formatted b = host(capacity, __VA_ARGS__);      \
    EXPECT_EQ(a.text, b.text) << #__VA_ARGS__;            \
    EXPECT_EQ(a.length, b.length) << #__VA_ARGS__;        \
  } while (0)

TEST(DosFormat, IntegersMatchTheHostsPrintf) {
  // INT_MIN is the edge case here: its magnitude does not fit in an int.
  for (const int value : {0, 1, -1, 42, -42, 65535, INT_MAX, INT_MIN}) {
    EXPECT_SAME(64, "%d|%i|%5d|%-5d|%05d|%.3d", value, value, value, value, value, value);
    EXPECT_SAME(64, "%u|%x|%X|%08X|%02X", static_cast<unsigned>(value), static_cast<unsigned>(value),
                static_cast<unsigned>(value), static_cast<unsigned>(value), static_cast<unsigned>(value));
  }
  EXPECT_SAME(64, "%lld|%llu|%llx", LLONG_MIN, ULLONG_MAX, 0x123456789ABCDEFULL);
  // The last two values are too big for their length modifiers and must be narrowed: 70000 prints
  // as 4464 and 300 as 44.
  EXPECT_SAME(64, "%ld|%lu|%zu|%hd|%hhu", -7L, 7UL, static_cast<size_t>(123456), 70000, 300);
  EXPECT_SAME(64, "\\x%02X", 0x1B);
}

TEST(DosFormat, TextAndCharactersMatchTheHostsPrintf) {
  EXPECT_SAME(64, "%s|%10s|%-10s|%.2s|%c|%3c|%%", "name", "name", "name", "name", 'x', 'y');
  EXPECT_SAME(64, "it ends at byte %d, inside %s; at least %d more %s needed", 7, "face 2 of 9", 3, "bytes are");
}

TEST(DosFormat, ACutTextIsEndedAndTheFullLengthReturned) {
  // The full text has 16 characters, the length expected at each capacity. Capacity 0 writes
  // nothing, 1 leaves room only for the terminator, and 11 keeps "eleven and", cutting just before
  // the space.
  for (const size_t capacity : {size_t{0}, size_t{1}, size_t{5}, size_t{11}, size_t{12}}) {
    EXPECT_SAME(capacity, "%s and %d", "eleven", 12345);
  }
}

}  // namespace
