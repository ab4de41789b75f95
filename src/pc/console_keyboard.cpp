// The DOS console keyboard. Characters come from the host (a terminal, what is
// left on a redirected standard input after the file-name line where there is
// no terminal, a window's key presses) or from the keyboard's script, which presses a key after that many
// frames. Where no source of keys exists at all, a key is always waiting, so
// every run ends.
#include "pc/console_keyboard.h"

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

struct Keyboard {
  int64_t key_after_tests = -1;  // the script; -1 when none
  int64_t tests_made = 0;        // key tests made in graphics mode
  int32_t pending = -1;          // a character seen by a test and not yet read
};

Keyboard keyboard;

bool scripted_key_due() { return keyboard.key_after_tests >= 0 && keyboard.tests_made >= keyboard.key_after_tests; }

bool any_key_source() { return keyboard.key_after_tests >= 0 || machine_host().keys_may_come(); }

}  // namespace

void console_keyboard_script(int64_t key_tests) { keyboard = Keyboard{key_tests, 0, -1}; }

bool console_key_waiting() {
  if (machine_in_graphics_mode()) {
    machine_key_tested();
    ++keyboard.tests_made;
  }
  if (keyboard.pending >= 0) return true;
  int32_t character = 0;
  if (machine_host().take_key(character)) {
    keyboard.pending = character;
    return true;
  }
  if (scripted_key_due()) {
    keyboard.pending = '\r';
    return true;
  }
  if (!any_key_source()) {
    keyboard.pending = 0;
    return true;
  }
  return false;
}

int32_t console_read_char() {
  for (;;) {
    if (keyboard.pending >= 0) {
      const int32_t character = keyboard.pending;
      keyboard.pending = -1;
      return character;
    }
    int32_t character = 0;
    if (machine_host().take_key(character)) return character;
    if (scripted_key_due()) return '\r';
    if (!any_key_source()) return 0;
    machine_host().wait_for_key();
  }
}
