/*
 * Runs each row of a shared case table through shown_text and compares the result with the row's
 * last column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/reports.h"
#include "support/test_support.h"

namespace {

// The table the page's shown() is tested against too.
TEST(ShownText, EscapesAndShortensWhatComesFromOutside) {
  for (const std::vector<std::string>& row : read_case_table(std::string(LORQUITH_SOURCE_DIR) +
                                                              "/tests/data/printable_cases.tsv")) {
    // Stops the test before a short row is indexed out of bounds.
    ASSERT_EQ(row.size(), 4u);
    if (row[2].empty()) {
      // An empty third column means the one-argument call; std::stoul would throw on it.
      EXPECT_EQ(shown_text(row[1]), row[3]) << row[0];
    } else {
      EXPECT_EQ(shown_text(row[1], std::stoul(row[2])), row[3]) << row[0];
    }
  }
}

}  // namespace
