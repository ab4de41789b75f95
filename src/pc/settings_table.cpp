/*
 * Checks a setting's text against a table of rules and yields either a parsed value or one refusal
 * line. The rule's kind picks the check, and a failed check leads to the message writer, which
 * uses the same rule to say what was expected. Nothing is kept between calls, and the caller owns
 * both the result and the refusal buffer.
 */
#include "pc/settings_table.h"

#include "pc/printable_text.h"

namespace {

// A name's position is the number reported in SettingValue::choice, so reordering a list changes
// what callers receive.
constexpr const char* display_choices[] = {"auto", "window", "terminal", "none", nullptr};
constexpr const char* pace_choices[] = {"refresh", "off", nullptr};
constexpr const char* scale_choices[] = {"sharp", "integer", nullptr};
constexpr const char* terminal_choices[] = {"auto", "kitty", "sixel", "blocks", nullptr};

// Indexed by the value of Setting, so the rows must stay in the order of that enum.
constexpr SettingRule rules[setting_count] = {
    {"LORQUITH_DISPLAY", SettingKind::choice, display_choices},
    {"LORQUITH_PACE", SettingKind::choice, pace_choices},
    {"LORQUITH_SCALE", SettingKind::choice, scale_choices},
    {"LORQUITH_TERMINAL", SettingKind::choice, terminal_choices},
    {"LORQUITH_FRAMES", SettingKind::frame_count, nullptr},
    {"LORQUITH_RECORD", SettingKind::path, nullptr},
};

// Unsigned, and also the bound that keeps the running count from wrapping. The text below must
// spell the same number, since the refusal quotes it.
constexpr uint64_t largest_frames = 9223372036854775807u;
constexpr char largest_frames_text[] = "9223372036854775807";

int32_t length_of(const char* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Exact and case-sensitive: the loop stops at the first difference or at the end of a, and the
// last comparison holds only if both ended together, so "auto" does not match "autos".
bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Text of our own, appended as it is (it fits: the capacity allows for it).
int32_t append_text(char* text, int32_t length, const char* from) {
  while (*from != 0 && length + 1 < setting_refusal_capacity) text[length++] = *from++;
  text[length] = 0;
  return length;
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// too_large is kept apart from not_a_count so that the refusal can name the limit.
enum class FrameCount { read, not_a_count, too_large };

// Blanks, a sign, digits and nothing after, as C's strtoll takes them; "-0" is 0.
FrameCount read_frame_count(const char* value, int64_t& frames) {
  const char* at = value;
  while (is_blank(*at)) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  if (!is_digit(*at)) return FrameCount::not_a_count;
  const char* digits = at;
  while (is_digit(*at)) ++at;
  // Trailing blanks are refused too: " 12" reads as 12, "12 " does not.
  if (*at != 0) return FrameCount::not_a_count;
  uint64_t count = 0;
  bool too_large = false;
  for (const char* digit = digits; digit != at; ++digit) {
    const auto next = static_cast<uint64_t>(*digit - '0');
    // Tests count * 10 + next against the limit without computing it. With count at
    // 922337203685477580, a next digit of 7 gives a bound equal to count and passes, while 8 gives
    // a bound one lower and is too large.
    if (count > (largest_frames - next) / 10) too_large = true;
    if (!too_large) count = count * 10 + next;
  }
  // Comes before the size test, so a huge negative number is reported as not a count, not as too
  // large.
  if (negative && (count != 0 || too_large)) return FrameCount::not_a_count;
  if (too_large) return FrameCount::too_large;
  frames = static_cast<int64_t>(count);
  return FrameCount::read;
}

// The value grows at most fourfold, one byte to \x1B, so its 200 echoed bytes take up to 800
// characters and leave ample room for the fixed text.
void write_refusal(const SettingRule& rule, const char* value, char* refusal) {
  int32_t length = append_text(refusal, 0, "lorquith: ");
  length = append_text(refusal, length, rule.variable);
  length = append_text(refusal, length, "=");
  length = append_shown_bytes(refusal, setting_refusal_capacity, length, value, length_of(value),
                              shown_text_most_bytes);
  length = append_text(refusal, length, ": ");
  if (rule.kind == SettingKind::choice) {
    length = append_text(refusal, length, "expected ");
    int32_t count = 0;
    while (rule.choices[count] != nullptr) ++count;
    for (int32_t i = 0; i < count; ++i) {
      // Four names read "auto, window, terminal or none", two read "refresh or off".
      if (i > 0) length = append_text(refusal, length, i + 1 < count ? ", " : " or ");
      length = append_text(refusal, length, rule.choices[i]);
    }
  } else {
    int64_t frames = 0;
    // Parsed again only to learn why it failed; the number is dropped. A path is never refused, so
    // only frame counts reach this branch.
    if (read_frame_count(value, frames) == FrameCount::too_large) {
      length = append_text(refusal, length, "too large: at most ");
      length = append_text(refusal, length, largest_frames_text);
      append_text(refusal, length, " frames");
    } else {
      append_text(refusal, length, "expected a whole number of frames, 0 or more");
    }
  }
}

}  // namespace

const SettingRule& setting_rule(Setting setting) { return rules[static_cast<int32_t>(setting)]; }

bool read_setting(Setting setting, const char* value, SettingValue& read, char* refusal) {
  refusal[0] = 0;
  // Starts from the defaults, so a caller may reuse the same object for several settings.
  read = SettingValue{};
  if (value == nullptr || *value == 0) return true;
  const SettingRule& rule = setting_rule(setting);
  read.given = true;
  if (rule.kind == SettingKind::choice) {
    for (int32_t i = 0; rule.choices[i] != nullptr; ++i) {
      if (same_text(value, rule.choices[i])) {
        read.choice = i;
        return true;
      }
    }
  } else if (rule.kind == SettingKind::frame_count) {
    if (read_frame_count(value, read.frames) == FrameCount::read) return true;
  } else {
    // Any non-empty path is accepted. The result records only that it was given, so the caller
    // takes the text from value itself.
    return true;
  }
  write_refusal(rule, value, refusal);
  // Clears the given flag set above, so a refused value looks the same as an unset one.
  read = SettingValue{};
  return false;
}
