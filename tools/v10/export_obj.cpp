// v10 export: the object as Wavefront OBJ, its polygons as they are.
#include <sstream>

#include "commands.h"

int run_export(const std::string& in, const std::string& out) {
  std::string bytes, reason;
  int64_t file_size = 0;
  if (!read_object_file(in, bytes, file_size, reason)) {
    report_error(in, "cannot be read: " + reason);
    return 2;
  }
  if (!may_replace(out, reason, in)) {
    report_error(out, "cannot be written: " + reason);
    return 2;
  }
  Object object;
  ObjectCheck check;
  if (!decode_object(bytes, object, check)) {
    char why[200];
    describe_object_problem(check, why, sizeof why);
    report_error(in, std::string("the viewer refuses it: ") + why);
    return 2;
  }
  std::ostringstream text;
  text << "# " << object.vertices.size() << " vertices, " << object.faces.size() << " faces, exported by v10\n";
  for (const auto& v : object.vertices) text << "v " << v[0] << " " << v[1] << " " << v[2] << "\n";
  int32_t skipped = 0;
  for (const auto& face : object.faces) {
    // OBJ has no face of fewer than 3 corners; the viewer's stand-in vertex 0 is no polygon either.
    if (face.size() < 3) {
      ++skipped;
      continue;
    }
    text << "f";
    for (int32_t corner : face) text << " " << corner + 1;
    text << "\n";
  }
  if (!write_file_replacing(out, text.str(), reason, in)) {
    report_error(out, reason);
    return 2;
  }
  if (skipped > 0) {
    report_error(in, std::to_string(skipped) + " faces of fewer than 3 corners left out");
    return 1;
  }
  return 0;
}
