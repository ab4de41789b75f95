// What the emulated PC needs of the world it runs in: the one interface between
// the machine (src/pc) and a host (the Linux program, a test, a tool, a web page).
// The machine calls it; it never calls the machine back.
//
// Frame boundaries: a frame the program drew ends at its key test
// (console_key_waiting in mode 13h), and the first frame also at the first read
// of input status 1 after the mode set, whichever comes first. Each ends once.
#pragma once
#include <cstddef>
#include <cstdint>

struct ShownPicture {
  const uint8_t* indices;  // 64000 palette indices, 200 rows of 320, as display memory holds them
  const uint8_t* colours;  // 768 bytes: the 256 DAC entries, red, green, blue, widened to 0..255
  int64_t time_dots;       // its retrace's start, in dot clocks since the graphics mode began
};

enum class DisplayClock {
  virtual_time,  // the machine's own clock: time passes only while the program waits
  wall_time,     // the host's wall_time_dots and wait_until, for a display someone watches
};

class Host {
 public:
  virtual ~Host() = default;

  // Mode 13h was set: open what shows the display; says which clock it runs on.
  virtual DisplayClock graphics_began() = 0;
  // The picture of each retrace passed, from then on: video memory as it stood at
  // the retrace start, under the DAC as it stood when the scan after it began.
  // Handed over when that scan begins, 29 600 dots after the retrace start.
  virtual void present(const ShownPicture& picture) = 0;
  // At each frame boundary: the picture the program finished drawing.
  virtual void frame_finished(const uint8_t* indices) = 0;
  // Mode 13h is left; end_time_dots is when the last picture stops showing.
  virtual void graphics_ended(int64_t end_time_dots) = 0;
  // Text mode was set (at start or after graphics): the text screen starts cleared.
  virtual void text_mode_set() = 0;

  // True when a frame boundary waits for the next retrace start (one frame a
  // refresh); false when the program runs as fast as it can.
  virtual bool paces_frames() const = 0;

  // The wall clock, in dot clocks since graphics_began; asked only for DisplayClock::wall_time.
  virtual int64_t wall_time_dots() { return 0; }
  // Returns once wall_time_dots() has reached time_dots.
  virtual void wait_until(int64_t time_dots) { (void)time_dots; }

  // A key that has come, taken; false when none is there now.
  virtual bool take_key(int32_t& character) = 0;
  // False once no key can ever come (standard input ended, no window).
  virtual bool keys_may_come() = 0;
  // Waits a little for a key to come.
  virtual void wait_for_key() = 0;

  // Text for the console, as the command interpreter writes it.
  virtual void write_console_text(const char* text, size_t length) = 0;
};

// The host a machine has before one is attached: virtual time, no keys, the
// pictures dropped, console text to standard output. Tests and tools build on it.
class NullHost : public Host {
 public:
  DisplayClock graphics_began() override { return DisplayClock::virtual_time; }
  void present(const ShownPicture&) override {}
  void frame_finished(const uint8_t*) override {}
  void graphics_ended(int64_t) override {}
  void text_mode_set() override {}
  bool paces_frames() const override { return true; }
  bool take_key(int32_t&) override { return false; }
  bool keys_may_come() override { return false; }
  void wait_for_key() override {}
  void write_console_text(const char* text, size_t length) override;
};
