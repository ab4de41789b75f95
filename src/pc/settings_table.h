// The viewer's settings as every host names and reads them: the Linux and the DOS
// environment and the page's query (web/url_settings.js, tested against the same table of
// cases, tests/data/settings_cases.tsv). A host reads the settings it has, in this order;
// a value is read whole or refused with one message line. Nothing here knows a host.
#pragma once
#include <cstdint>

enum class Setting : int32_t { display, pace, scale, terminal, frames, record };
constexpr int32_t setting_count = 6;

enum class SettingKind : int32_t {
  choice,       // one of a few names
  frame_count,  // a whole number, 0 up to the largest signed 64-bit value
  path,         // any value
};

struct SettingRule {
  const char* variable;        // LORQUITH_...
  SettingKind kind;
  const char* const* choices;  // a choice's names, the default first, ended by nullptr
};

const SettingRule& setting_rule(Setting setting);

// What a value says. An unset (nullptr) or empty value is not given and keeps the default:
// choice 0, no frame count (-1), no path.
struct SettingValue {
  bool given = false;
  int32_t choice = 0;
  int64_t frames = -1;
};

// "lorquith: VARIABLE=VALUE: why" with the value escaped and cut (pc/printable_text.h)
// fits this many bytes with its NUL.
constexpr int32_t setting_refusal_capacity = 1400;

// Reads one setting's value (nullptr: unset). False when the value cannot be understood;
// then refusal (setting_refusal_capacity bytes) holds the line that says so.
bool read_setting(Setting setting, const char* value, SettingValue& read, char* refusal);
