#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"

namespace {

std::string shown(const std::string& from, int32_t capacity = 256) {
  char text[256] = "";
  const int32_t length = append_printable_bytes(text, capacity, 0, from.data(), static_cast<int32_t>(from.size()));
  EXPECT_EQ(static_cast<size_t>(length), std::string(text).size());
  return text;
}

TEST(PrintableText, ControlsAndMalformedBytesAreEscapedTheRestStays) {
  struct Case {
    const char* what;
    std::string from;
    std::string shown;
  } cases[] = {
      {"plain", "cube.v10", "cube.v10"},
      {"an operating system command", "\x1B]0;PWNED\x07.v10", "\\x1B]0;PWNED\\x07.v10"},
      {"a newline and a tab", "a\nb\tc", "a\\x0Ab\\x09c"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"accented letters", "caf\xC3\xA9 \xC4\x80", "caf\xC3\xA9 \xC4\x80"},
      {"a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"C1 as UTF-8", "\xC2\x9B" "2J", "\\u009B2J"},
      {"C1 NEL as UTF-8", "\xC2\x85", "\\u0085"},
      {"a lone C1 byte", "\x9B" "2J", "\\x9B2J"},
      {"right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\u202Egpj.exe"},
      {"first isolate", "\xE2\x81\xA8x", "\\u2068x"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a cut character", "ab\xE2\x80", "ab\\xE2\\x80"},
      {"Latin-1", "caf\xE9", "caf\\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.from), c.shown) << c.what;
}

TEST(PrintableText, APieceThatDoesNotFitEndsTheTextWhole) {
  EXPECT_EQ(shown("abc\x1B", 6), "abc");       // "\x1B" needs four bytes and the NUL
  EXPECT_EQ(shown("abc\x1B", 8), "abc\\x1B");
  EXPECT_EQ(shown("ab\xC3\xA9", 4), "ab");     // never half a character
  char text[4] = "xyz";
  EXPECT_EQ(append_printable(text, 4, 3, "more"), 3);
  EXPECT_STREQ(text, "xyz");
}

TEST(PrintableText, AppendsAfterWhatIsThere) {
  char text[32] = "Cannot open ";
  const int32_t length = append_printable(text, sizeof text, 12, "a\rb");
  EXPECT_STREQ(text, "Cannot open a\\x0Db");
  EXPECT_EQ(length, 18);
}

}  // namespace
