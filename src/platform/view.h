// A way of showing the emulated display: a window, the terminal, nothing, or a
// recording beside one of those. The emulated PC drives every view the same way.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Mode 13h timing, from the 25.175 MHz dot clock: 800 dots a line, 449 lines a
// refresh (70.086 Hz), the vertical retrace pulse on lines 412 and 413.
constexpr int64_t dot_clock_hz = 25'175'000;
constexpr int64_t dots_per_line = 800;
constexpr int64_t lines_per_refresh = 449;
constexpr int64_t dots_per_refresh = dots_per_line * lines_per_refresh;
constexpr int64_t retrace_first_line = 412;
constexpr int64_t retrace_lines = 2;

struct ShownPicture {
  const uint8_t* indices;  // 64000 palette indices, 200 rows of 320, as display memory holds them
  const uint8_t* colours;  // 768 bytes: the 256 DAC entries, red, green, blue, widened to 0..255
  int64_t time_dots;       // when it starts to show, in dot clocks since the graphics mode began
};

class View {
 public:
  virtual ~View() = default;

  // Opens the view when the graphics mode is set; false, with the reason, when it cannot.
  virtual bool begin(std::string& why) = 0;
  // At the start of each retrace: what the display shows from then on.
  virtual void present(const ShownPicture& picture) = 0;
  // After each frame the program finished drawing (the key test that follows it).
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
  // Called while the program waits for a retrace, so the view can serve its events.
  virtual void idle() {}
};

std::unique_ptr<View> make_none_view();

// A recording kept beside the view that is shown: a path ending in ".gif" is an
// animated GIF of what was shown at each refresh; any other path is a folder of
// indexed PNG files, one per drawn frame. Null, with the reason, when the path
// cannot be written.
std::unique_ptr<View> make_recorder(const std::string& path, std::string& why);
std::unique_ptr<View> make_window_view();
std::unique_ptr<View> make_terminal_view();
