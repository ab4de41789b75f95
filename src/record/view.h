// A way of showing the emulated display on this host: a window, the terminal,
// nothing, or a recording beside one of those. The Linux host drives every view
// the same way, from what the machine hands it (pc/host.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/host.h"
#include "pc/mode13h_timing.h"

class View {
 public:
  virtual ~View() = default;

  // Opens the view when the graphics mode is set; false, with the reason, when it cannot.
  virtual bool begin(std::string& why) = 0;
  // The picture of each retrace, when the scan after it begins: what the display shows from then on.
  virtual void present(const ShownPicture& picture) = 0;
  // At each frame boundary: the frame the program finished drawing.
  virtual void frame_drawn(const uint8_t* indices) { (void)indices; }
  // At the return to text mode; time_dots is when the last picture stops showing.
  virtual void end(int64_t time_dots) = 0;

  // A live view runs on the wall clock; headless runs use the virtual clock.
  virtual bool is_live() const = 0;
  // Keys the view itself receives (a window's key presses, its close).
  virtual bool has_keys() const { return false; }
  virtual bool take_key(int32_t& character) {
    (void)character;
    return false;
  }
  // The view reads the terminal the keys come from itself (taking out the
  // terminal's answers to its questions) and hands out its keys: the host
  // then reads that terminal not at all.
  virtual bool reads_terminal_keys() const { return false; }
  // Called while the program waits for a retrace, so the view can serve its events.
  virtual void idle() {}
};

std::unique_ptr<View> make_none_view();
std::unique_ptr<View> make_window_view();
std::unique_ptr<View> make_terminal_view();
// The terminal view in pixels, through the protocol found (kitty or sixel).
struct TerminalGraphicsFound;
std::unique_ptr<View> make_pixel_terminal_view(const TerminalGraphicsFound& found);
