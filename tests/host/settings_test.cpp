// The Linux host's settings against the table of cases every host's reader is tested with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/reports.h"
#include "host/settings.h"
#include "pc/settings_table.h"
#include "support/test_support.h"

namespace {

Setting setting_named(const std::string& variable) {
  for (int32_t i = 0; i < setting_count; ++i) {
    if (variable == setting_rule(static_cast<Setting>(i)).variable) return static_cast<Setting>(i);
  }
  ADD_FAILURE() << "no setting " << variable;
  return Setting::display;
}

// What the settings say of one setting, in the table's words: a choice by its name.
std::string reading_of(const Settings& read, Setting setting) {
  const char* const* names = setting_rule(setting).choices;
  switch (setting) {
    case Setting::display: return names[static_cast<int>(read.display)];
    case Setting::pace: return names[static_cast<int>(read.pace)];
    case Setting::scale: return names[static_cast<int>(read.scale)];
    case Setting::terminal: return names[static_cast<int>(read.terminal)];
    case Setting::frames: return read.frames_until_key < 0 ? "unset" : std::to_string(read.frames_until_key);
    case Setting::record: return read.record_path.empty() ? "unset" : read.record_path;
  }
  return "";
}

// The table's reading; an unset choice is its default, the first of its names.
std::string expected_reading(Setting setting, const std::string& reading) {
  const char* const* names = setting_rule(setting).choices;
  return reading == "unset" && names != nullptr ? names[0] : reading;
}

TEST(Settings, EveryCaseOfTheSharedTable) {
  for (const std::vector<std::string>& row :
       read_case_table(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/settings_cases.tsv")) {
    ASSERT_EQ(row.size(), 4u);
    const std::string& variable = row[0];
    const std::string& value = row[1];
    SCOPED_TRACE(variable + "=" + shown_text(value));
    const Setting setting = setting_named(variable);
    Settings read;
    std::string refusal;
    const bool understood = read_settings(
        [&](const char* name) { return variable == name ? value.c_str() : nullptr; }, read, refusal);
    EXPECT_EQ(understood, row[3].empty());
    EXPECT_EQ(refusal, row[3]);
    if (understood) {
      EXPECT_EQ(reading_of(read, setting), expected_reading(setting, row[2]));
    }
  }
}

// The first setting in the table's order that cannot be understood is the one refused.
TEST(Settings, TheFirstBadSettingInTheTablesOrderIsRefused) {
  Settings read;
  std::string refusal;
  EXPECT_FALSE(read_settings(
      [](const std::string& name) -> const char* {
        if (name == "LORQUITH_FRAMES") return "ten";
        if (name == "LORQUITH_PACE") return "fast";
        return nullptr;
      },
      read, refusal));
  EXPECT_EQ(refusal, "lorquith: LORQUITH_PACE=fast: expected refresh or off");
}

}  // namespace
