// set_up_tables: the set-up code of LORQUITH.EXE, the same objects (floating point
// on the integer unit alone), run as a static i386 Linux program so its results can
// be compared with those of the x86-64 build. Reads an object file on standard input
// and writes, as 32-bit values: the cosine and sine tables, the light, the vertex and
// face counts, then each vertex's and each face's normal.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "i386_linux_program.h"
#include "object_file_unused_calls.h"
#include "geometry/normals.h"
#include "geometry/tables.h"
#include "scene/object_file.h"
#include "scene/scene.h"

namespace {

unsigned char object_bytes[max_object_bytes];
int32_t output[2048 + 3 + 2 + 3 * max_vertices + 3 * max_faces];

}  // namespace

int32_t run(int32_t, char**) {
  const int32_t size = i386_linux::read_all(object_bytes, max_object_bytes);
  if (size < 0) return 1;
  store_object(object_bytes, size);
  compute_normals();
  init_trig_tables();
  init_light();
  int32_t n = 0;
  for (int32_t i = 0; i < 1024; ++i) output[n++] = cos_table[i];
  for (int32_t i = 0; i < 1024; ++i) output[n++] = sin_table[i];
  output[n++] = light_x;
  output[n++] = light_y;
  output[n++] = light_z;
  output[n++] = vertex_count;
  output[n++] = face_count;
  for (int32_t v = 0; v < vertex_count; ++v) {
    output[n++] = vertices[v].nx;
    output[n++] = vertices[v].ny;
    output[n++] = vertices[v].nz;
  }
  for (int32_t f = 0; f < face_count; ++f) {
    output[n++] = faces[f].nx;
    output[n++] = faces[f].ny;
    output[n++] = faces[f].nz;
  }
  return i386_linux::write_all(output, n * 4) ? 0 : 1;
}
