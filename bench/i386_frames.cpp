// i386_frames: LORQUITH.EXE's set-up and frame code, its very objects, as a static i386
// Linux program, for counting the instructions of a frame on the DOS build's processor
// (valgrind --tool=callgrind). Reads an object file on standard input and draws the
// frames the first argument says (100 without one).
#include <cstdint>
#include <cstdio>

#include "../tests/dos/i386_linux_program.h"
#include "../tests/dos/object_file_unused_calls.h"
#include "app/run_demo.h"
#include "pc/pc.h"
#include "scene/object_file.h"
#include "scene/scene.h"

uint8_t video_memory[display_bytes];

namespace {

unsigned char object_bytes[max_object_bytes];

int32_t whole_number(const char* text) {
  int32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
  return value;
}

}  // namespace

int32_t run(int32_t argc, char** argv) {
  const int32_t frames = argc > 1 ? whole_number(argv[1]) : 100;
  const int32_t size = i386_linux::read_all(object_bytes, max_object_bytes);
  if (size < 0) return 1;
  start_frames_without_display(object_bytes, size);
  for (int32_t frame = 0; frame <= frames; ++frame) draw_next_frame();
  return 0;
}

// What the PC calls reach that this program never calls.
void bios_set_video_mode(int32_t) { not_called_here(); }
uint8_t port_read(uint16_t) { not_called_here(); }
void port_write(uint16_t, uint8_t) { not_called_here(); }
bool console_key_waiting() { not_called_here(); }
int32_t console_read_char() { not_called_here(); }
