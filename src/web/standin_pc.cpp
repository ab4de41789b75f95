// A provisional PC for the page's build: just enough of the machine the core
// expects (mode set, colour registers, retrace, console keyboard and standard
// input) to run the real core in the browser. The page's own host replaces it.
//
// Waiting is done with emscripten_sleep, so the blocking structure of the run
// stays as it is; the page does the rest through the calls declared below.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "platform/hardware.h"
#include "platform/pc.h"

// The page's side (page.js, host.* on the module).
EM_JS(void, page_graphics_began, (), { Module.host.graphicsBegan(); });
EM_JS(void, page_graphics_ended, (), { Module.host.graphicsEnded(); });
EM_JS(void, page_text_cleared, (), { Module.host.textCleared(); });
EM_JS(void, page_present, (const uint8_t* indices, const uint8_t* colours),
      { Module.host.present(HEAPU8.subarray(indices, indices + 64000), HEAPU8.subarray(colours, colours + 768)); });
EM_JS(int32_t, page_take_key, (), { return Module.host.takeKey(); });
EM_JS(int32_t, page_take_line_byte, (), { return Module.host.takeLineByte(); });
EM_JS(int32_t, page_frames_until_key, (), { return Module.host.framesUntilKey(); });
EM_JS(int32_t, page_paced, (), { return Module.host.paced() ? 1 : 0; });

namespace {

constexpr int32_t no_byte = -1;
constexpr int32_t end_of_input = -2;
constexpr double refresh_ms = 1000.0 * 800 * 449 / 25'175'000;  // 70.086 Hz
constexpr int32_t key_poll_ms = 10;

int32_t current_mode = video_mode_text;
double next_refresh_ms = 0;
bool last_status_was_retrace = true;
int32_t frames_polled = 0;
int32_t pending_key = -1;

// Sleeps to the next refresh on the page's clock (or only yields, unpaced), then shows the display.
void pass_to_next_refresh() {
  if (page_paced() != 0) {
    const double now = emscripten_get_now();
    if (next_refresh_ms < now - refresh_ms) next_refresh_ms = now;
    next_refresh_ms += refresh_ms;
    const double wait = next_refresh_ms - now;
    emscripten_sleep(wait > 0 ? static_cast<unsigned>(wait) : 0);
  } else {
    emscripten_sleep(0);
  }
  static uint8_t colours[768];
  dac_widened_colours(colours);
  page_present(video_memory, colours);
}

bool take_key(int32_t& key) {
  if (pending_key >= 0) {
    key = pending_key;
    pending_key = -1;
    return true;
  }
  key = page_take_key();
  if (key >= 0) return true;
  const int32_t frames = page_frames_until_key();
  if (frames >= 0 && frames_polled >= frames) {
    key = '\r';
    return true;
  }
  return false;
}

}  // namespace

uint8_t video_memory[display_bytes];

void bios_set_video_mode(int32_t mode) {
  if (mode == video_mode_graphics && current_mode != video_mode_graphics) {
    current_mode = mode;
    last_status_was_retrace = true;
    next_refresh_ms = emscripten_get_now();
    page_graphics_began();
    return;
  }
  if (mode == video_mode_text) {
    if (current_mode == video_mode_graphics) {
      pass_to_next_refresh();
      page_graphics_ended();
    }
    current_mode = mode;
    page_text_cleared();
  }
}

// Each wait for the retrace (a read that sees none, then one that sees it) is one refresh.
uint8_t port_read(uint16_t port) {
  switch (port) {
    case 0x3C7: return port_3c7_read();
    case 0x3C8: return port_3c8_read();
    case 0x3C9: return port_3c9_read();
    case 0x3DA:
      if (last_status_was_retrace) {
        last_status_was_retrace = false;
        return 0;
      }
      pass_to_next_refresh();
      last_status_was_retrace = true;
      return 0x08;
    default: return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7: port_3c7_write(value); break;
    case 0x3C8: port_3c8_write(value); break;
    case 0x3C9: port_3c9_write(value); break;
    default: break;
  }
}

bool console_key_waiting() {
  if (current_mode == video_mode_graphics) {
    ++frames_polled;
    pass_to_next_refresh();
  }
  if (pending_key < 0) {
    int32_t key = 0;
    if (take_key(key)) pending_key = key;
  }
  return pending_key >= 0;
}

int32_t console_read_char() {
  for (;;) {
    int32_t key = 0;
    if (take_key(key)) return key;
    emscripten_sleep(key_poll_ms);
  }
}

// Standard input is the page's line editor: the core's getchar lands here (linked
// with --wrap=getchar) and waits for the typed line.
extern "C" int __wrap_getchar() {
  for (;;) {
    const int32_t byte = page_take_line_byte();
    if (byte == end_of_input) return EOF;
    if (byte != no_byte) return byte;
    emscripten_sleep(key_poll_ms);
  }
}
