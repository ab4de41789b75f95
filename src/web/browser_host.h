// The browser host: the emulated PC in a web page. The page (page.js) keeps the
// text screen, the canvas, the typed keys and the settings; this side reaches it
// through Module.host, and waits by sleeping through emscripten (Asyncify), so
// the run keeps its blocking structure and the tab stays responsive.
#pragma once
#include <cstdint>

#include "pc/host.h"

class BrowserHost : public Host {
 public:
  DisplayClock graphics_began() override;
  void present(const ShownPicture& picture) override;
  void frame_finished(const uint8_t* indices) override;
  void graphics_ended(int64_t end_time_dots) override;
  void text_mode_set() override;
  bool paces_frames() const override;
  int64_t wall_time_dots() override;
  void wait_until(int64_t time_dots) override;
  bool take_key(int32_t& character) override;
  bool keys_may_come() override;
  void wait_for_key() override;
  void write_console_text(const char* text, size_t length) override;

 private:
  double origin_ms_ = 0;     // the page's clock at the mode set
  mutable int32_t paced_ = -1;  // the page's LORQUITH_PACE, read once: 1 paced, 0 not, -1 not yet read
};

// The page's LORQUITH_FRAMES: -1 when unset.
int64_t browser_frames_until_key();
