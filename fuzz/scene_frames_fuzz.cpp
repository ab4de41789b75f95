// Any bytes as an object file, then set-up and four frames of whatever the
// reader took, through the real geometry and filler into the real buffers.
// The last twelve bytes choose the angles: a file taken whole ignores whatever
// follows its last face, so the same bytes serve as both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/run_demo.h"
#include "geometry/transform.h"
#include "pc/start_run.h"
#include "raster/frame.h"
#include "scene/object_file.h"
#include "scene/scene.h"
#include "vga/display.h"

namespace {

constexpr int32_t frames = 4;
constexpr int32_t angle_bytes = 12;  // start and step of each angle, 16 bits each

int32_t value_at(const uint8_t* data, size_t at) { return data[at] | (data[at + 1] << 8); }

const uint8_t zero_row[320] = {};

bool all_zero(const uint8_t* bytes, int32_t length) {
  return length <= 0 || std::memcmp(bytes, zero_row, static_cast<size_t>(length)) == 0;
}

bool box_within_screen_or_empty(const ScreenBox& box) {
  if (box.top > box.bottom || box.left > box.right) return true;
  return box.top >= 0 && box.bottom <= 199 && box.left >= 0 && box.right <= 319;
}

// Every pixel a frame draws lies within its frame_box, and the copy leaves the
// display equal to back_buffer everywhere.
void check_frame() {
  if (!box_within_screen_or_empty(frame_box) || !box_within_screen_or_empty(dirty_box)) std::abort();
  if (std::memcmp(screen, back_buffer, sizeof back_buffer) != 0) std::abort();
  const ScreenBox box = frame_box;
  const bool box_empty = box.top > box.bottom || box.left > box.right;
  for (int32_t r = 0; r < 200; ++r) {
    const uint8_t* row = back_buffer + 320 * r;
    if (box_empty || r < box.top || r > box.bottom) {
      if (!all_zero(row, 320)) std::abort();
    } else if (!all_zero(row, box.left) || !all_zero(row + box.right + 1, 319 - box.right)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(max_object_bytes) + angle_bytes) return 0;
  start_run(nullptr, -1);
  start_frames_without_display(data, static_cast<int32_t>(size));

  int32_t start[3] = {0, 0, 0};
  int32_t step[3] = {4, 6, 8};
  if (size >= static_cast<size_t>(angle_bytes)) {
    const size_t at = size - angle_bytes;
    for (int k = 0; k < 3; ++k) {
      start[k] = value_at(data, at + 2 * k) % 1024;
      step[k] = value_at(data, at + 6 + 2 * k) % 1024;
    }
  }
  angle_x = start[0];
  angle_y = start[1];
  angle_z = start[2];
  for (int32_t frame = 0; frame < frames; ++frame) {
    draw_frame();
    check_frame();
    angle_x = (angle_x + step[0]) % 1024;
    angle_y = (angle_y + step[1]) % 1024;
    angle_z = (angle_z + step[2]) % 1024;
  }
  return 0;
}
