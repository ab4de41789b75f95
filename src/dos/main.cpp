// LORQUITH.EXE's main: on DOS the PC is the real one, so the program runs as it is.
#include <cstdio>

#include "app/run_demo.h"
#include "dos/dos_services.h"

namespace {

constexpr char usage[] =
    "Lorquith shows a polygon object turning on the VGA screen.\n"
    "\n"
    "LORQUITH      lists the .V10 files here, asks for one and shows it; any key ends it.\n"
    "\n"
    "Settings (SET NAME=VALUE before the run):\n"
    "  LORQUITH_PACE=refresh|off   one frame a display refresh (default), or flat out\n"
    "  LORQUITH_FRAMES=N           press a key after N frames\n"
    "  LORQUITH_RECORD=FILE        write every frame's 64000 palette indices to FILE\n"
    "Exit codes: 0 a run, 2 a setting refused, 3 a start refused, 4 a processor fault.\n"
    "README.TXT says more.\n";

// "/?" alone, blanks around it allowed.
bool asks_for_usage(const char* tail) {
  while (*tail == ' ' || *tail == '\t') ++tail;
  if (tail[0] != '/' || tail[1] != '?') return false;
  tail += 2;
  while (*tail == ' ' || *tail == '\t') ++tail;
  return *tail == 0;
}

}  // namespace

// Other arguments are ignored, as on Linux: the viewer asks for its object file instead.
int main(int, char**) {
  if (asks_for_usage(dos_command_tail())) {
    std::fputs(usage, stdout);
    return 0;
  }
  return lorquith_main();
}
