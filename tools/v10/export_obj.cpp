// v10 export: the object as Wavefront OBJ, its polygons as they are.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "outputs.h"
#include "scene/file_kind.h"

// Turns an object file into OBJ text in stages: read the input, check that the output may be
// written, build the whole text in memory, then write it in one call. A refused input is reported
// only after the output check, so when both fail the user hears about the output. Returns 0 when
// every face went out, 1 when the file was written with short faces left out, and 2 on failure.
int run_export(const std::string& in, const std::string& out, bool force) {
  std::string reason;
  ObjectFile file;
  const ObjectFileRead read = read_viewer_object(in, file, reason);
  if (read == ObjectFileRead::unreadable) {
    report_error(in, reason);
    return 2;
  }
  std::string why_not;
  if (!output_may_be(out, file_kind_obj, force, why_not, in)) {
    report_error(out, "cannot be written: " + why_not);
    return 2;
  }
  if (read == ObjectFileRead::refused) {
    report_error(in, reason);
    return 2;
  }
  const Object& object = file.object;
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
    // Corners count vertices from 0 and OBJ counts from 1, so a face 0 1 2 becomes "f 1 2 3".
    for (int32_t corner : face) text << " " << corner + 1;
    text << "\n";
  }
  if (!write_file_replacing(out, text.str(), reason, in)) {
    report_error(out, reason);
    return 2;
  }
  std::cout << shown_text(out) << ": " << count_of(object.vertices.size(), "vertex", "vertices") << ", "
            << count_of(object.faces.size() - static_cast<size_t>(skipped), "face", "faces") << " as OBJ\n";
  if (skipped > 0) {
    report_error(in, std::to_string(skipped) + " faces of fewer than 3 corners left out");
    return 1;
  }
  return 0;
}
