#include "raster/frame.h"

#include <cstring>

#include "geometry/shading.h"
#include "geometry/tables.h"
#include "geometry/transform.h"
#include "raster/polygon.h"
#include "raster/visibility.h"
#include "vga/display.h"

uint8_t back_buffer[64000];

namespace {

// dirty_box holds the last frame's box widened by this one's, always within
// the screen, so these rows and columns cover every pixel either frame drew.
void clear_dirty_box() {
  const ScreenBox box = dirty_box;
  if (box.left > box.right) return;
  const size_t width = static_cast<size_t>(box.right - box.left + 1);
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    std::memset(back_buffer + row_offset[r] + box.left, 0, width);
  }
}

void copy_dirty_box() {
  const ScreenBox box = dirty_box;
  if (box.left > box.right) return;
  const size_t width = static_cast<size_t>(box.right - box.left + 1);
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    const int32_t offset = row_offset[r] + box.left;
    std::memcpy(screen + offset, back_buffer + offset, width);
  }
}

void cull_and_sort_faces_reference() {
  cull_faces();
  sort_faces_reference();
}

void shaded_already() {}

template <void (*cull_and_sort)(), void (*shade)(), void (*draw)(const Face&)>
void compose_frame() {
  clear_dirty_box();
  cull_and_sort();
  shade();
  for (int32_t n = 0; n < visible_count; ++n) draw(faces[visible_faces[n]]);
  copy_dirty_box();
  dirty_box = frame_box;
}

}  // namespace

void render_frame() { compose_frame<cull_and_sort_faces, shade_vertices, draw_face>(); }

void render_shaded_frame() { compose_frame<cull_and_sort_faces, shaded_already, draw_face>(); }

void render_frame_reference() {
  compose_frame<cull_and_sort_faces_reference, shade_vertices_reference, draw_polygon>();
}
