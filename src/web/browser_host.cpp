#include "web/browser_host.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include "pc/mode13h_timing.h"

// The page's side of each call (page.js: the object it passes as Module.host).
EM_JS(void, page_graphics_began, (), { Module.host.graphicsBegan(); });
EM_JS(void, page_graphics_ended, (), { Module.host.graphicsEnded(); });
EM_JS(void, page_text_mode_set, (), { Module.host.textModeSet(); });
EM_JS(void, page_present, (const uint8_t* indices, const uint8_t* colours), {
  Module.host.present(HEAPU8.subarray(indices, indices + 64000), HEAPU8.subarray(colours, colours + 768));
});
EM_JS(int32_t, page_take_key, (), { return Module.host.takeKey(); });
EM_JS(int32_t, page_take_line_byte, (), { return Module.host.takeLineByte(); });
EM_JS(double, page_frames_until_key, (), { return Module.host.framesUntilKey(); });
EM_JS(int32_t, page_paced, (), { return Module.host.paced() ? 1 : 0; });
EM_JS(int32_t, page_turn_due, (), { return Module.host.turnDue() ? 1 : 0; });
// A turn for the browser that resumes as soon as it has had it: a message, which no
// timer clamp delays (a nested timer waits at least 4 ms).
EM_JS(void, page_take_turn, (), {
  Asyncify.handleSleep((wake_up) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => wake_up();
    channel.port2.postMessage(0);
  });
});

namespace {

constexpr int32_t no_byte = -1;
constexpr int32_t end_of_input = -2;
constexpr int32_t key_poll_ms = 10;
constexpr double dots_per_ms = dot_clock_hz / 1000.0;
// A browser lets a timer nested in timers fire no sooner than this; shorter
// waits are spun, so a wait does not overshoot by a whole clamp.
constexpr double shortest_sleep_ms = 4;

}  // namespace

DisplayClock BrowserHost::graphics_began() {
  page_graphics_began();
  origin_ms_ = emscripten_get_now();
  return DisplayClock::wall_time;
}

void BrowserHost::present(const ShownPicture& picture) {
  page_present(picture.indices, picture.colours);
  // Unpaced, the program never waits: give the browser a turn once a display
  // refresh, so it shows the picture and takes keys.
  if (!paces_frames() && page_turn_due() != 0) page_take_turn();
}

void BrowserHost::frame_finished(const uint8_t*) {}

void BrowserHost::graphics_ended(int64_t end_time_dots) {
  wait_until(end_time_dots);
  page_graphics_ended();
}

void BrowserHost::text_mode_set() { page_text_mode_set(); }

// The page's settings do not change during a run.
bool BrowserHost::paces_frames() const {
  if (paced_ < 0) paced_ = page_paced();
  return paced_ != 0;
}

int64_t BrowserHost::wall_time_dots() {
  return static_cast<int64_t>(std::floor((emscripten_get_now() - origin_ms_) * dots_per_ms));
}

void BrowserHost::wait_until(int64_t time_dots) {
  for (;;) {
    const double remaining_ms = static_cast<double>(time_dots - wall_time_dots()) / dots_per_ms;
    if (remaining_ms <= 0) return;
    if (remaining_ms >= shortest_sleep_ms) emscripten_sleep(static_cast<unsigned>(remaining_ms));
  }
}

bool BrowserHost::take_key(int32_t& character) {
  const int32_t key = page_take_key();
  if (key < 0) return false;
  character = key;
  return true;
}

// The page can always be given a key: a key press or a tap on the picture.
bool BrowserHost::keys_may_come() { return true; }

void BrowserHost::wait_for_key() { emscripten_sleep(key_poll_ms); }

void BrowserHost::write_console_text(const char* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

int64_t browser_frames_until_key() { return static_cast<int64_t>(page_frames_until_key()); }

// Standard input is the page's line editor: the program's getchar comes here
// (linked with --wrap=getchar) and waits for the line being typed.
extern "C" int __wrap_getchar() {
  for (;;) {
    const int32_t byte = page_take_line_byte();
    if (byte == end_of_input) return EOF;
    if (byte != no_byte) return byte;
    emscripten_sleep(key_poll_ms);
  }
}
