/*
 * Checks the functions that append text to a fixed buffer with control characters and malformed
 * bytes as visible escapes: the text, the returned length, the closing NUL, the capacity and the
 * starting offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "support/test_support.h"

namespace {

// The capacity may be at most 256, the size of the local buffer; a smaller one makes the text end
// early.
std::string shown(const std::string& from, int32_t capacity = 256) {
  char text[256] = "";
  const int32_t length = append_printable_bytes(text, capacity, 0, from.data(), static_cast<int32_t>(from.size()));
  EXPECT_EQ(static_cast<size_t>(length), std::string(text).size());
  return text;
}

// The table the page's escaping is tested against too; rows short enough to be shown whole.
TEST(PrintableText, ControlsAndMalformedBytesAreEscapedTheRestStays) {
  for (const std::vector<std::string>& row : read_case_table(std::string(LORQUITH_SOURCE_DIR) +
                                                              "/tests/data/printable_cases.tsv")) {
    ASSERT_EQ(row.size(), 4u);
    const std::string& from = row[1];
    // An empty third column means a limit of 200 bytes.
    const size_t most = row[2].empty() ? 200 : std::stoul(row[2]);
    if (from.size() > most) continue;
    std::string text(from.size() * 6 + 1, '\0');
    const int32_t length = append_printable_bytes(text.data(), static_cast<int32_t>(text.size()), 0, from.data(),
                                                  static_cast<int32_t>(from.size()));
    EXPECT_EQ(text.substr(0, static_cast<size_t>(length)), row[3]) << row[0];
    EXPECT_EQ(text[static_cast<size_t>(length)], 0) << row[0];
  }
}

TEST(PrintableText, APieceThatDoesNotFitEndsTheTextWhole) {
  EXPECT_EQ(shown("abc\x1B", 6), "abc");       // "\x1B" needs four bytes and the NUL
  EXPECT_EQ(shown("abc\x1B", 8), "abc\\x1B");
  EXPECT_EQ(shown("ab\xC3\xA9", 4), "ab");     // never half a character
  // Three characters and the NUL fill the buffer, so the old length comes back.
  char text[4] = "xyz";
  EXPECT_EQ(append_printable(text, 4, 3, "more"), 3);
  EXPECT_STREQ(text, "xyz");
}

TEST(PrintableText, AppendsAfterWhatIsThere) {
  char text[32] = "Cannot open ";
  // 12 characters stand already; the escaped piece adds 1 + 4 + 1, giving 18.
  const int32_t length = append_printable(text, sizeof text, 12, "a\rb");
  EXPECT_STREQ(text, "Cannot open a\\x0Db");
  EXPECT_EQ(length, 18);
}

}  // namespace
