// v10 make: a primitive object, written as the viewer reads it.
#include <cstdio>

#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "outputs.h"
#include "scene/file_kind.h"

// Makes one primitive and writes it. The output name is judged first, so a refused OUT costs no
// work; make_shape then fills the object from the options. Each failure reports its reason and
// returns 2, and the summary follows only a successful write.
int run_make(const std::string& shape, const std::string& out, const ShapeOptions& options, bool force) {
  Object object;
  std::string reason;
  if (!output_may_be(out, file_kind_object, force, reason)) {
    report_error(out, "cannot be written: " + reason);
    return 2;
  }
  if (!make_shape(shape, options, object, reason)) {
    report_error(shape, reason);
    return 2;
  }
  if (!write_file_replacing(out, encode_object(object), reason)) {
    report_error(out, reason);
    return 2;
  }
  std::printf("%s: %s, %zu vertices, %zu faces, radius %.1f\n", shown_text(out).c_str(), shown_text(shape).c_str(),
              object.vertices.size(), object.faces.size(), object_radius(object));
  return 0;
}
