// The DOS build's settings reader (dos_settings, built by make dos from the objects
// LORQUITH.EXE links) against the table of cases every host's reader is tested with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string dos_settings = std::string(LORQUITH_DOS_BUILD) + "/dos_settings";

bool dos_reads(const std::string& variable) {
  return variable == "LORQUITH_PACE" || variable == "LORQUITH_FRAMES" || variable == "LORQUITH_RECORD";
}

TEST(DosSettings, EveryCaseOfTheSharedTable) {
  for (const std::vector<std::string>& row :
       read_case_table(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/settings_cases.tsv")) {
    ASSERT_EQ(row.size(), 4u);
    if (!dos_reads(row[0])) continue;
    SCOPED_TRACE(row[0] + "=" + row[1].substr(0, 100));
    RunOptions options;
    options.close_stdin = true;
    const RunResult result = run_program({dos_settings, row[0], row[1]}, options);
    const bool refused = !row[3].empty();
    EXPECT_EQ(result.exit_status, refused ? 2 : 0) << dos_settings << " (built by make dos): " << result.err;
    EXPECT_EQ(result.out, (refused ? row[3] : row[2]) + "\n");
  }
}

}  // namespace
