/*
 * Turns and projects the corners with the current rotation, by the vector form the processor form
 * selects or else the reference pass. Every path hands its bounds to take_frame_box, which sets
 * frame_box and then widens dirty_box.
 */
#include "geometry/transform.h"

#include "geometry/corner.h"
#include "geometry/corners_avx2.h"
#include "geometry/corners_avx512.h"
#include "geometry/processor_form.h"
#include "geometry/rotation.h"

ScreenBox frame_box;
ScreenBox dirty_box;

namespace {

// Starts inside out (top 200 over bottom 0, left 320 over right 0), so a pass without corners
// leaves an empty box.
constexpr ScreenBox no_corners = {200, 0, 320, 0};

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

// Limiting comes before widening, so dirty_box takes in 199, not 230, when a corner projects to
// row 230.
void take_frame_box(ScreenBox corners) {
  frame_box = corners;
  limit_frame_box();
  widen_dirty_box();
}

}  // namespace

void transform_vertices_reference() {
  take_frame_box(turn_and_project_corners(current_rotation(), 0, vertex_count, no_corners));
}

void transform_vertices() {
#if defined(LORQUITH_AVX512_FORM)
  if (processor_form() == QuickForm::avx512) {
    take_frame_box(turn_and_project_avx512(current_rotation()));
    return;
  }
#endif
#if defined(LORQUITH_AVX2_FORM)
  if (processor_form() == QuickForm::avx2) {
    take_frame_box(turn_and_project_avx2(current_rotation()));
    return;
  }
#endif
  transform_vertices_reference();
}
