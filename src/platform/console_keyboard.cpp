// The DOS console keyboard. Characters come from the terminal (read raw while
// the graphics mode is on), from what is left on a redirected standard input
// after the file-name line, from the view (a window's key presses), or from
// LORQUITH_FRAMES, which presses a key after that many frames. Where no source
// of keys exists at all, a key is always waiting, so every run ends.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/settings.h"

namespace {

struct Keyboard {
  bool configured = false;
  int64_t frames_until_key = -1;  // from LORQUITH_FRAMES; -1 when unset
  int64_t frames_polled = 0;      // key tests made in graphics mode
  bool stdin_ended = false;
  int32_t pending = -1;           // a character seen by a test and not yet read
};

Keyboard keyboard;

// Standard input is read byte by byte so that nothing typed after the name line
// sits in a stdio buffer where the key test could not see it.
struct UnbufferedStdin {
  UnbufferedStdin() { std::setvbuf(stdin, nullptr, _IONBF, 0); }
};
const UnbufferedStdin unbuffered_stdin;

void configure() {
  if (keyboard.configured) return;
  keyboard.configured = true;
  keyboard.frames_until_key = settings().frames_until_key;
}

// One byte from standard input if one is there now; marks its end when it ends.
bool take_stdin_byte(int32_t& character) {
  if (keyboard.stdin_ended) return false;
  pollfd request{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&request, 1, 0);
  if (ready < 0) return false;
  if (ready == 0) return false;
  if ((request.revents & POLLNVAL) != 0) {
    keyboard.stdin_ended = true;
    return false;
  }
  unsigned char byte = 0;
  const ssize_t got = read(STDIN_FILENO, &byte, 1);
  if (got == 1) {
    character = byte;
    return true;
  }
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) keyboard.stdin_ended = true;
  return false;
}

bool any_key_source() {
  return !keyboard.stdin_ended || keyboard.frames_until_key >= 0 || machine_view_has_keys();
}

}  // namespace

bool console_key_waiting() {
  configure();
  if (machine_in_graphics_mode()) {
    machine_frame_finished();
    ++keyboard.frames_polled;
  }
  if (keyboard.pending >= 0) return true;
  int32_t character = 0;
  if (machine_view_key(character) || take_stdin_byte(character)) {
    keyboard.pending = character;
    return true;
  }
  if (keyboard.frames_until_key >= 0 && keyboard.frames_polled >= keyboard.frames_until_key) {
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
  configure();
  for (;;) {
    if (keyboard.pending >= 0) {
      const int32_t character = keyboard.pending;
      keyboard.pending = -1;
      return character;
    }
    int32_t character = 0;
    if (machine_view_key(character) || take_stdin_byte(character)) return character;
    if (keyboard.frames_until_key >= 0 && keyboard.frames_polled >= keyboard.frames_until_key) return '\r';
    if (!any_key_source()) return 0;
    // Nothing yet: wait a little for standard input or the view.
    pollfd request{STDIN_FILENO, POLLIN, 0};
    poll(&request, keyboard.stdin_ended ? 0 : 1, 10);
    if (keyboard.stdin_ended) {
      const timespec pause{0, 10'000'000};
      nanosleep(&pause, nullptr);
    }
  }
}
