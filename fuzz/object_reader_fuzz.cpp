// Any bytes as an object file: the reader must refuse or take them whole,
// never reading or writing outside its image or the store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scene/object_file.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(max_object_bytes) * 2) return 0;
  clear_scene();
  ObjectCheck check;
  check_object(data, static_cast<int32_t>(size), check);
  store_object(data, static_cast<int32_t>(size));
  char reason[200];
  describe_object_problem(check, reason, sizeof reason);
  if (check.problem == object_whole) {
    // A file taken whole keeps the store within its capacity and its vertex numbers live.
    if (vertex_count > max_vertices || face_count > max_faces) std::abort();
    for (int32_t f = 0; f < face_count; ++f) {
      if (faces[f].count > max_corners) std::abort();
      for (int32_t j = 0; j < faces[f].count; ++j) {
        if (faces[f].index[j] < 0 || faces[f].index[j] >= vertex_count) std::abort();
      }
    }
  } else if (vertex_count != 0 || face_count != 0) {
    std::abort();  // refused whole
  }
  return 0;
}
