// The PC the core talks to, on DOS: the real BIOS, ports, display memory, the
// DOS console and command interpreter. Also the DOS side of the settings:
// LORQUITH_FRAMES presses a key after that many key tests in graphics mode,
// LORQUITH_PACE=refresh waits for a real retrace at each of them, and
// LORQUITH_RECORD=FILE writes the frames, 64000 palette indices each, to FILE:
// the first at the first retrace test after the mode set (the frame drawn under
// the black palette), then one at each key test, as the Linux recorder takes them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos_services.h"
#include "pc/pc.h"
#include "pc/settings_table.h"

namespace {

constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t vertical_retrace_bit = 0x08;

struct Settings {
  bool pace_refresh = true;
  int64_t frames_until_key = -1;  // -1 when unset
  const char* record_path = nullptr;
};

struct Pc {
  bool prepared = false;
  Settings settings;
  int32_t mode = video_mode_text;
  bool first_frame_pending = false;  // no retrace test since mode 13h was set
  long long key_tests = 0;           // in graphics mode
  int32_t pending_key = -1;          // seen by a key test, not yet read
  bool keyboard_is_device = true;    // else standard input is a file
  int32_t record_handle = -1;
};

Pc pc;

// The settings DOS has, from its environment, through the table every host reads.
Settings read_settings() {
  Settings result;
  char refusal[setting_refusal_capacity];
  constexpr Setting dos_settings[] = {Setting::pace, Setting::frames, Setting::record};
  for (const Setting setting : dos_settings) {
    const char* value = std::getenv(setting_rule(setting).variable);
    SettingValue read;
    if (!read_setting(setting, value, read, refusal)) {
      std::fprintf(stderr, "%s\n", refusal);
      std::exit(2);
    }
    if (!read.given) continue;
    if (setting == Setting::pace) result.pace_refresh = read.choice == 0;  // the first name, "refresh"
    if (setting == Setting::frames) result.frames_until_key = read.frames;
    if (setting == Setting::record) result.record_path = value;
  }
  return result;
}

// The recording's path as a message shows it: escaped and cut.
const char* shown_record_path() {
  static char shown[shown_text_most_bytes * 6 + 4];
  const char* path = pc.settings.record_path;
  append_shown_bytes(shown, sizeof shown, 0, path, static_cast<int32_t>(std::strlen(path)), shown_text_most_bytes);
  return shown;
}

// At the first call into the PC: the settings, and the recording opened or the run refused.
void prepare() {
  if (pc.prepared) return;
  pc.prepared = true;
  pc.settings = read_settings();
  pc.keyboard_is_device = dos_is_device(0);
  if (pc.settings.record_path == nullptr) return;
  pc.record_handle = dos_open(pc.settings.record_path, true);
  if (pc.record_handle < 0) {
    const int error = errno;
    std::fprintf(stderr, "lorquith: cannot record to %s: %s\n", shown_record_path(), std::strerror(error));
    std::exit(2);
  }
}

void stop_recording() {
  if (pc.record_handle < 0) return;
  dos_close(pc.record_handle);
  pc.record_handle = -1;
}

// A recording missing frames is no recording: it is removed and the run goes on.
void record_frame() {
  if (pc.record_handle < 0) return;
  if (dos_write(pc.record_handle, video_memory, display_bytes) == display_bytes) return;
  const int error = errno;
  stop_recording();
  std::remove(pc.settings.record_path);
  std::fprintf(stderr, "lorquith: cannot record to %s: %s; the recording is removed\n", shown_record_path(),
               std::strerror(error));
}

bool in_retrace() { return (port_read(input_status_port) & vertical_retrace_bit) != 0; }

void wait_retrace_start() {
  while (in_retrace()) {
  }
  while (!in_retrace()) {
  }
}

bool frames_reached() { return pc.settings.frames_until_key >= 0 && pc.key_tests >= pc.settings.frames_until_key; }

// A key from the keyboard, or from a redirected standard input until its end. The
// keyboard is read by DOS 06h with DL = FFh, which waits for nothing and, unlike 0Bh and
// 08h, makes no Ctrl+C check: under MS-DOS those would take a Ctrl+C away, echo "^C" on the
// picture and restart, so Ctrl+C would never end the run.
int32_t keyboard_key_read = -1;  // taken from DOS by a test, not yet handed out

bool keyboard_has_key() {
  if (!pc.keyboard_is_device) return dos_input_ready(0);
  if (keyboard_key_read >= 0) return true;
  RealRegisters r{};
  r.edx = 0xFF;
  dos_call(0x0600, r);
  constexpr uint16_t zero_flag = 0x40;  // set: no character
  if ((r.flags & zero_flag) != 0) return false;
  keyboard_key_read = static_cast<int32_t>(r.eax & 0xFF);
  return true;
}

int32_t keyboard_take_key() {
  if (!pc.keyboard_is_device) {
    unsigned char byte = 0;
    return dos_read(0, &byte, 1) == 1 ? byte : 0;
  }
  while (!keyboard_has_key()) {
  }
  const int32_t key = keyboard_key_read;
  keyboard_key_read = -1;
  return key;
}

}  // namespace

void bios_set_video_mode(int32_t mode) {
  prepare();
  if (pc.mode == video_mode_graphics && mode != video_mode_graphics) stop_recording();
  RealRegisters r{};
  r.eax = static_cast<uint32_t>(mode & 0xFF);
  real_interrupt(0x10, r);
  if (mode == video_mode_graphics && pc.mode != video_mode_graphics) {
    pc.first_frame_pending = true;
    pc.key_tests = 0;
  }
  pc.mode = mode;
}

uint8_t port_read(uint16_t port) {
  if (port == input_status_port && pc.first_frame_pending) {
    pc.first_frame_pending = false;
    record_frame();
  }
  uint8_t value;
  __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void port_write(uint16_t port, uint8_t value) { __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

// A frame ends at each key test in graphics mode: it is recorded, then paced.
bool console_key_waiting() {
  prepare();
  if (pc.mode == video_mode_graphics) {
    pc.first_frame_pending = false;
    record_frame();
    if (pc.settings.pace_refresh) wait_retrace_start();
    ++pc.key_tests;
  }
  if (pc.pending_key >= 0) return true;
  if (keyboard_has_key()) return true;
  if (frames_reached()) {
    pc.pending_key = '\r';
    return true;
  }
  // A redirected input that has ended, and no frame count: no key will ever come.
  if (!pc.keyboard_is_device && pc.settings.frames_until_key < 0) {
    pc.pending_key = 0;
    return true;
  }
  return false;
}

int32_t console_read_char() {
  prepare();
  if (pc.pending_key >= 0) {
    const int32_t key = pc.pending_key;
    pc.pending_key = -1;
    return key;
  }
  if (pc.keyboard_is_device || keyboard_has_key()) return keyboard_take_key();
  return frames_reached() ? '\r' : 0;
}

int32_t command_interpreter_run(const char* command_line) {
  prepare();
  return std::system(command_line);
}

// DOS opens only files and devices by name, and a read of a file never waits:
// the C library's open is the DOS call itself.
std::FILE* dos_open_file(const char* name, const char*& refusal) {
  refusal = nullptr;
  return std::fopen(name, "rb");
}
