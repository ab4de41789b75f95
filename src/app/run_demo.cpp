/*
 * Runs the viewer from text mode through loading, a first frame under a black palette and the
 * frame loop to the fade-out. Each frame steps three shared angles, then transforms the corners,
 * shades them and renders. The starts with and without a display both compute the normals and then
 * call prepare_frames, because drawing relies on all of that being in place.
 */
#include "app/run_demo.h"

#include <cstdio>
#include <cstring>

#include "geometry/normals.h"
#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "pc/pc.h"
#include "raster/frame.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "vga/display.h"
#include "vga/fades.h"

Palette black_palette;

namespace {

constexpr int32_t angle_x_step = 4;
// 1024 is a multiple of 4 and 8 but not of 6, so only this angle ends its turn on a short step:
// 171 frames a turn, against 256 and 128.
constexpr int32_t angle_y_step = 6;
constexpr int32_t angle_z_step = 8;
constexpr int32_t full_turn = 1024;

// Reset to 0, not reduced modulo a turn: angle_y goes 1020, 0, 6.
int32_t advance_angle(int32_t angle, int32_t step) {
  angle += step;
  return angle >= full_turn ? 0 : angle;
}

bool frames_started = false;  // a frame was stepped to since the start orientation

}  // namespace

void set_start_orientation() {
  angle_x = 0;
  angle_y = 0;
  angle_z = 0;
  view_x = 0;
  view_y = 0;
  view_z = -1024;
  frames_started = false;
}

void advance_angles() {
  angle_x = advance_angle(angle_x, angle_x_step);
  angle_y = advance_angle(angle_y, angle_y_step);
  angle_z = advance_angle(angle_z, angle_z_step);
}

void step_to_next_frame() {
  if (frames_started) advance_angles();
  frames_started = true;
}

void draw_next_frame() {
  step_to_next_frame();
  draw_frame();
}

void run_demo() {
  load_object();
  show_object();
}

void prepare_frames() {
  init_row_offsets();
  init_trig_tables();
  init_light();
  set_start_orientation();
}

void start_fresh_run(const unsigned char* bytes, int32_t size) {
  clear_scene();
  std::memset(back_buffer, 0, sizeof back_buffer);
  std::memset(screen, 0, display_bytes);
  frame_box = ScreenBox{0, 0, 0, 0};
  dirty_box = ScreenBox{0, 0, 0, 0};
  store_object(bytes, size);
}

void start_frames_without_display(const unsigned char* bytes, int32_t size) {
  start_fresh_run(bytes, size);
  compute_normals();
  prepare_frames();
}

void draw_frame() {
  transform_vertices();
  rotate_normals_and_shade();
  render_shaded_frame();
}

void draw_frame_reference() {
  transform_vertices_reference();
  rotate_normals_reference();
  render_frame_reference();
}

void begin_display(const Palette palette) {
  compute_normals();
  set_graphics_mode();
  set_palette(palette);
  prepare_frames();
}

void show_first_frame() {
  std::memset(black_palette, 0, sizeof black_palette);
  begin_display(black_palette);
  draw_next_frame();
  fade_in(builtin_palette, 1);
}

void show_object() {
  show_first_frame();

  // The key test follows the drawing, so one more frame is drawn even when a key is already
  // waiting; on DOS that test also records and paces the frame.
  do {
    draw_next_frame();
  } while (!console_key_waiting());

  // Takes the key that ended the loop, so it is not left for a later read.
  console_read_char();
  fade_out(1);
}

int lorquith_main() {
  bios_set_video_mode(video_mode_text);
  std::fputs("Lorquith 2\n", stdout);
  std::fputs("by Wren Halloway of the Lorquith crew, 2026\n", stdout);
  std::fflush(stdout);
  run_demo();
  bios_set_video_mode(video_mode_text);
  return 0;
}
