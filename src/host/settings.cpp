/*
 * Fills a Settings from named values, each checked by read_setting against the settings table.
 * settings() does this once with the environment and hands out the same object from then on;
 * read_settings takes the lookup as a function, so it can run on other values.
 */
#include "host/settings.h"

#include <cstdio>
#include <cstdlib>

#include "pc/settings_table.h"

bool read_settings(const std::function<const char*(const char*)>& value_of, Settings& read, std::string& refusal) {
  // Settings not given keep these defaults. After a refusal, read holds what came before the
  // refused value.
  read = Settings{};
  char line[setting_refusal_capacity];
  for (int32_t i = 0; i < setting_count; ++i) {
    const auto setting = static_cast<Setting>(i);
    const char* value = value_of(setting_rule(setting).variable);
    SettingValue value_read;
    if (!read_setting(setting, value, value_read, line)) {
      refusal = line;
      return false;
    }
    if (!value_read.given) continue;
    switch (setting) {
      // The number of the choice becomes the enumerator directly: choice 2 is
      // DisplayChoice::terminal. Reordering an enum therefore changes what a name selects.
      case Setting::display: read.display = static_cast<DisplayChoice>(value_read.choice); break;
      case Setting::pace: read.pace = static_cast<PaceChoice>(value_read.choice); break;
      case Setting::scale: read.scale = static_cast<WindowScale>(value_read.choice); break;
      case Setting::terminal: read.terminal = static_cast<TerminalChoice>(value_read.choice); break;
      case Setting::frames: read.frames_until_key = value_read.frames; break;
      case Setting::record: read.record_path = value; break;
    }
  }
  return true;
}

const Settings& settings() {
  static const Settings read = [] {
    Settings from_environment;
    std::string refusal;
    if (!read_settings([](const char* variable) { return std::getenv(variable); }, from_environment, refusal)) {
      std::fprintf(stderr, "%s\n", refusal.c_str());
      std::exit(2);
    }
    return from_environment;
  }();
  return read;
}
