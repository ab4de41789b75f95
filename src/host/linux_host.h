// The Linux host: the emulated PC shown in a window, the terminal or nowhere,
// with an optional recording beside it, keys from the view and standard input.
#pragma once
#include <memory>
#include <string>

#include "host/settings.h"
#include "host/terminal/terminal_detect.h"
#include "record/view.h"
#include "host/wall_clock.h"
#include "pc/host.h"

class LinuxHost : public Host {
 public:
  // The recorder, if any, is open already; the view is chosen at each mode set.
  LinuxHost(const Settings& settings, std::unique_ptr<View> recorder);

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
  bool take_key_byte(int32_t& character);
  std::unique_ptr<View> choose_view();
  std::unique_ptr<View> open_terminal_view(std::string& why);

  const Settings& settings_;
  std::unique_ptr<View> recorder_;
  std::unique_ptr<View> view_;  // open while mode 13h is on
  WallClock wall_clock_;
  DisplayClock clock_ = DisplayClock::virtual_time;  // the clock of the current graphics mode
  bool keys_ended_ = false;
       // standard input (or the terminal) has ended
  bool keys_from_terminal_ = false;  // the controlling terminal, after a name from a pipe or a file
  // What the terminal can show, asked at the first terminal view of the run,
  // and the keys typed while it answered, handed out before the others.
  bool terminal_asked_ = false;
  TerminalGraphicsFound terminal_found_;
  std::string typed_keys_;
  size_t typed_at_ = 0;
};

// Standard input, output and error made ready for the run, before any file is
// opened: a closed one opened on /dev/null, standard input unbuffered.
void prepare_standard_streams();
