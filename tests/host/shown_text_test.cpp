#include <gtest/gtest.h>

#include <string>

#include "files/reports.h"

namespace {

TEST(ShownText, EscapesAndShortensWhatComesFromOutside) {
  struct Case {
    const char* what;
    std::string from;
    size_t most;
    std::string shown;
  } cases[] = {
      {"plain", "refresh", 200, "refresh"},
      {"a title change", "\x1B]0;PWNED\x07", 200, "\\x1B]0;PWNED\\x07"},
      {"long", std::string(131072, 'a'), 200, std::string(200, 'a') + "..."},
      {"just fits", std::string(10, 'b'), 10, std::string(10, 'b')},
      {"cut inside a character", "ab\xC3\xA9" "cd", 3, "ab..."},
      {"escapes count as the bytes they stand for", "\x1B\x1B\x1B", 2, "\\x1B\\x1B..."},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_text(c.from, c.most), c.shown) << c.what;
}

}  // namespace
