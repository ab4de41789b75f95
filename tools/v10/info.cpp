// v10 info: what the viewer will make of a file, and every problem it will show.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>

#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "mesh/mesh.h"
#include "outputs.h"
#include "scene/file_kind.h"
#include "winding.h"

namespace {

// Face numbers, the first few of them, for a problem line.
std::string list_numbers(const std::vector<int32_t>& numbers, const char* one, const char* many) {
  std::ostringstream text;
  text << numbers.size() << " " << (numbers.size() == 1 ? one : many) << " (";
  // Up to 9 numbers are listed in full; from 10 on, the first 8 and the last. Twelve faces
  // numbered 0 to 11 give "12 faces (0, 1, 2, 3, 4, 5, 6, 7, ... 11)".
  const size_t shown = numbers.size() < 10 ? numbers.size() : 8;
  for (size_t i = 0; i < shown; ++i) text << (i ? ", " : "") << numbers[i];
  if (shown < numbers.size()) text << ", ... " << numbers.back();
  text << ")";
  return text.str();
}

// Counts the faces for each number of corners. The map keeps its keys sorted, so the smallest
// faces come first: 6 quads and 12 triangles read "12 of 3, 6 of 4".
std::string corner_summary(const Object& object) {
  std::map<int32_t, int32_t> faces_with;
  for (const auto& face : object.faces) ++faces_with[static_cast<int32_t>(face.size())];
  std::ostringstream text;
  bool first = true;
  for (const auto& [corners, count] : faces_with) {
    text << (first ? "" : ", ") << count << " of " << corners;
    first = false;
  }
  return text.str();
}

// 0: as intended, 1: with problems, 2: refused or unreadable.
int inspect_file(const std::string& path) {
  std::string reason;
  ObjectFile file;
  const ObjectFileRead read = read_viewer_object(path, file, reason);
  if (read != ObjectFileRead::whole) {
    // A mesh the first bytes do not show may still be one by its name.
    if (read == ObjectFileRead::refused && file.check.kind == file_kind_unknown && names_a_mesh(path)) {
      reason += "; by its name it is a mesh: v10 convert makes an object file of it";
    }
    report_error(path, reason);
    return 2;
  }
  const Object& object = file.object;
  const ObjectCheck& check = file.check;
  const int64_t file_size = file.file_size;
  std::cout << shown_text(path) << ": " << file_size << " bytes\n";

  // Findings are gathered here and printed after the figures, notes before problems. Only problems
  // turn the result into 1; a file with nothing but notes still counts as shown as intended.
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  std::cout << "  " << count_of(object.vertices.size(), "vertex", "vertices") << ", "
            << count_of(object.faces.size(), "face", "faces");
  if (!object.faces.empty()) std::cout << ": " << corner_summary(object) << " corners";
  std::cout << "\n";
  if (check.vertex_count < 0) notes.push_back("the vertex count " + std::to_string(check.vertex_count) + " reads as none");
  if (check.face_count < 0) notes.push_back("the face count " + std::to_string(check.face_count) + " reads as none");
  if (object.faces.empty()) problems.push_back("no faces: nothing is drawn");

  // The farthest corner is kept as a squared distance, so the limits below are compared in exact
  // integers with no rounding from a root.
  int64_t largest_square = 0;
  for (const auto& v : object.vertices) {
    // Widened before multiplying, because a 32-bit product overflows early: 50000 times 50000 is
    // already 2,500,000,000.
    const int64_t square = int64_t{v[0]} * v[0] + int64_t{v[1]} * v[1] + int64_t{v[2]} * v[2];
    if (square > largest_square) largest_square = square;
  }
  char radius_line[120];
  std::snprintf(radius_line, sizeof radius_line, "  radius %.1f units, safe radius %d\n",
                std::sqrt(static_cast<double>(largest_square)), safe_radius);
  std::cout << radius_line;
  // Only the stronger of the two range problems is reported. A corner at exactly 1023 units,
  // square 1046529, already counts here, while one at exactly the safe radius passes the next
  // test.
  if (largest_square >= int64_t{1023} * 1023) {
    problems.push_back("corners 1023 units or more from the origin: their screen positions are not exact");
  } else if (largest_square > int64_t{safe_radius} * safe_radius) {
    problems.push_back("corners beyond the safe radius: they leave the screen in some orientations");
  }

  const double radius = std::sqrt(static_cast<double>(largest_square));
  // An object without faces was reported above, so its size is not held against it as well. The
  // farthest corner decides: if it is within the visible radius, so are the others.
  if (!object.faces.empty() && radius < visible_radius) {
    char text[160];
    std::snprintf(text, sizeof text, "all corners within %.1f units of the origin: %s", radius,
                  dot_on_screen(radius).c_str());
    problems.push_back(text);
  }

  std::vector<int32_t> short_faces, collinear_faces;
  std::vector<bool> used(object.vertices.size(), false);
  for (size_t f = 0; f < object.faces.size(); ++f) {
    const auto& face = object.faces[f];
    // Corners of short faces count as uses too, so a vertex named only by a face of two corners is
    // not listed as unused further down.
    for (int32_t corner : face) used[static_cast<size_t>(corner)] = true;
    // Short faces are sorted out first because the collinearity test needs three corners; a face
    // therefore lands in at most one of the two lists.
    if (face.size() < 3) {
      short_faces.push_back(static_cast<int32_t>(f));
    } else if (first_three_collinear(object, face)) {
      collinear_faces.push_back(static_cast<int32_t>(f));
    }
  }
  if (!short_faces.empty()) {
    problems.push_back(list_numbers(short_faces, "face", "faces") + " with fewer than 3 corners: vertex 0 stands in");
  }
  if (!collinear_faces.empty()) {
    problems.push_back(list_numbers(collinear_faces, "face", "faces") + " whose first three corners lie on a line: never drawn");
  }

  const WindingReport winding = check_winding(object);
  if (!winding.inward_faces.empty()) {
    problems.push_back(list_numbers(winding.inward_faces, "face", "faces") +
                       " wound the wrong way: the first three corners turn inward, so the face shows from inside");
  }
  if (!winding.against_neighbours.empty()) {
    problems.push_back(list_numbers(winding.against_neighbours, "face", "faces") +
                       " of an open surface wound against the faces around them");
  }
  // An open surface is a note, not a problem: it tells how the outside was chosen, which the
  // findings about winding depend on. Faces wound against their neighbours are still problems.
  if (winding.open_faces > 0) {
    notes.push_back("not closed (" + count_of(winding.open_edges, "edge", "edges") + " with one face, " +
                    std::to_string(winding.shared_edges) + " with more than two): for " +
                    count_of(winding.open_faces, "face", "faces") + " the outside is taken as the side most of " +
                    (winding.open_faces == 1 ? "its" : "their") + " neighbours show");
  }
  if (winding.two_sided_faces > 0) {
    notes.push_back(std::to_string(winding.two_sided_faces) + " faces paired with back faces: seen from both sides");
  }
  if (winding.unchecked_faces > 0) {
    notes.push_back(count_of(winding.unchecked_faces, "face", "faces") +
                    " on closed surfaces that enclose nothing: winding not checked");
  }

  std::vector<int32_t> unused;
  for (size_t v = 0; v < used.size(); ++v) {
    if (!used[v]) unused.push_back(static_cast<int32_t>(v));
  }
  if (!unused.empty()) {
    problems.push_back(list_numbers(unused, "vertex", "vertices") + " that no face uses: still turned and counted in the frame box");
  }
  // Bytes left over are the file's size less what the reader used: 1000 bytes with 990 used
  // reports 10.
  if (check.used_bytes < file_size) {
    problems.push_back(count_of(file_size - check.used_bytes, "byte", "bytes") + " after the last face: never read");
  }

  for (const auto& note : notes) std::cout << "  note: " << note << "\n";
  for (const auto& problem : problems) std::cout << "  problem: " << problem << "\n";
  std::cout << (problems.empty() ? "  shown as intended\n" : "  shown, with problems\n");
  return problems.empty() ? 0 : 1;
}

}  // namespace

// Inspects the files in order, and a bad one does not stop those after it. Results grow with
// severity, so the highest is returned: files giving 0, 2 and 1 make the whole run 2. An empty
// list gives 0.
int run_info(const std::vector<std::string>& files) {
  int status = 0;
  for (const auto& file : files) {
    const int file_status = inspect_file(file);
    if (file_status > status) status = file_status;
  }
  return status;
}
