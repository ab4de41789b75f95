// The Linux program: everything about the host is settled here, at start-up,
// before the program's own main runs on the emulated PC.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/run_demo.h"
#include "files/reports.h"
#include "host/terminal/host_terminal.h"
#include "host/linux_host.h"
#include "record/recorder.h"
#include "host/settings.h"
#include "pc/dac.h"
#include "pc/start_run.h"
#include "scene/object_file.h"
#include "vga/fades.h"

// Arguments are ignored: the viewer asks for its object file instead.
int main(int, char**) {
  prepare_standard_streams();
  // Console text to a reader that has gone fails as a write, as on a console
  // nobody looks at; it neither ends the run nor leaves the terminal raw.
  std::signal(SIGPIPE, SIG_IGN);
  const Settings& chosen = settings();
  // From here on every signal that ends the run gives the terminal back and removes what is partial.
  host_terminal_take();
  std::unique_ptr<View> recorder;
  if (!chosen.record_path.empty()) {
    uint8_t palette[768];
    widen_palette(builtin_palette, palette);
    std::string why;
    recorder = make_recorder(chosen.record_path, palette, why);
    if (!recorder) {
      std::fprintf(stderr, "lorquith: cannot record to %s: %s\n", shown_text(chosen.record_path).c_str(), why.c_str());
      return 2;
    }
  }
  static LinuxHost host(chosen, std::move(recorder));
  start_run(&host, chosen.frames_until_key);
  const int status = lorquith_main();
  // On a terminal the pictures and the final clear have wiped the dialogue's
  // refusal off the screen: it is said again, now that the terminal is back.
  if (*object_load_failure() != 0 && host_stdout_is_terminal()) {
    std::fprintf(stderr, "lorquith: %s\n", object_load_failure());
  }
  return status;
}
