#include "geometry/transform.h"

#include "geometry/fixed.h"
#include "geometry/corners_by_8.h"
#include "geometry/rotation.h"
#include "scene/scene.h"

ScreenBox frame_box;
ScreenBox dirty_box;

namespace {

// Keeps 256 * q inside 32 bits, so a corner lands less than 32768 pixels from the centre.
constexpr int64_t quotient_limit = (int64_t{1} << 23) - 1;

// fixed_div for the perspective division, made total. Within the limits of
// exactness (D nonzero, |n| < 128 |D|) it is fixed_div to the bit. Beyond them
// the quotient saturates on the side its signs give; D = 0 counts as just in front
// of the centre (D below 0, as for every ordinary corner), and 0 / 0 is 0.
Fixed projection_quotient(Fixed numerator, Fixed divisor) {
  const int64_t scaled = static_cast<int64_t>(numerator) * 65536;
  int64_t quotient;
  if (divisor != 0) {
    quotient = scaled / divisor;
  } else if (numerator > 0) {
    quotient = -quotient_limit;
  } else if (numerator < 0) {
    quotient = quotient_limit;
  } else {
    quotient = 0;
  }
  if (quotient > quotient_limit) quotient = quotient_limit;
  if (quotient < -quotient_limit) quotient = -quotient_limit;
  return static_cast<Fixed>(quotient);
}

// The whole part of q * 256.0; exact, since q keeps 256 * q inside 32 bits.
int32_t pixels_from_centre(Fixed quotient) { return whole_part(fixed_mul(quotient, 16777216)); }

// Only the sides that can leave the screen are limited: a box of corners all
// right of or below the screen stays empty (left 320, top 200).
void limit_frame_box() {
  if (frame_box.left < 0) frame_box.left = 0;
  if (frame_box.top < 0) frame_box.top = 0;
  if (frame_box.right > 319) frame_box.right = 319;
  if (frame_box.bottom > 199) frame_box.bottom = 199;
}

void widen_dirty_box() {
  if (frame_box.top < dirty_box.top) dirty_box.top = frame_box.top;
  if (frame_box.bottom > dirty_box.bottom) dirty_box.bottom = frame_box.bottom;
  if (frame_box.left < dirty_box.left) dirty_box.left = frame_box.left;
  if (frame_box.right > dirty_box.right) dirty_box.right = frame_box.right;
}

}  // namespace

ScreenBox widened(ScreenBox box, const Vertex& v) {
  return {v.sy < box.top ? v.sy : box.top, v.sy > box.bottom ? v.sy : box.bottom, v.sx < box.left ? v.sx : box.left,
          v.sx > box.right ? v.sx : box.right};
}

void project_vertex(Vertex& v) {
  const Fixed depth_sum = wrapping_add(v.rz, fixed_from_whole(view_z));
  const Fixed across = wrapping_add(v.rx, fixed_from_whole(view_x));
  const Fixed down = wrapping_add(v.ry, fixed_from_whole(view_y));
  v.sx = 160 + pixels_from_centre(projection_quotient(across, depth_sum));
  v.sy = 100 + pixels_from_centre(projection_quotient(down, depth_sum));
  v.depth = whole_part(depth_sum);
}

// Eight corners a step where the processor allows (geometry/corners_by_8.h).
void transform_vertices() {
  frame_box = turn_and_project_by_8(current_rotation());
  limit_frame_box();
  widen_dirty_box();
}

void transform_vertices_reference() {
  const Rotation rotation = current_rotation();
  frame_box = {200, 0, 320, 0};
  for (int32_t i = 0; i < vertex_count; ++i) {
    Vertex& v = vertices[i];
    const FixedVector turned = rotate_vector(rotation, {v.x, v.y, v.z});
    v.rx = turned.x;
    v.ry = turned.y;
    v.rz = turned.z;
    project_vertex(v);
    frame_box = widened(frame_box, v);
  }
  limit_frame_box();
  widen_dirty_box();
}
