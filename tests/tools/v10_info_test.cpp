// v10 info over crafted files, one problem each, and its exit statuses.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "scene/object_file.h"
#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

// Vertices are x, y, z triples; a face is a list of indices into vertices. Cases edit a shape
// before values_of writes it out, so the counts in the file follow the edits.
struct Shape {
  std::vector<std::vector<int>> vertices;
  std::vector<std::vector<int>> faces;
};

// Flattens a shape in file order: vertex count, coordinates, face count, then for each face its
// corner count, its indices and a closing 0. The default tetrahedron gives 1 + 12 + 1 + 4 * 5 = 34
// values, which v10_bytes turns into 68 bytes, a size that later tests rely on.
std::vector<int> values_of(const Shape& shape) {
  std::vector<int> values{static_cast<int>(shape.vertices.size())};
  for (const auto& v : shape.vertices) values.insert(values.end(), v.begin(), v.end());
  values.push_back(static_cast<int>(shape.faces.size()));
  for (const auto& f : shape.faces) {
    values.push_back(static_cast<int>(f.size()));
    values.insert(values.end(), f.begin(), f.end());
    values.push_back(0);
  }
  return values;
}

// Four alternate corners of a cube of half-side s, so each vertex is s * sqrt(3) from the origin.
// The faces are wound counter-clockwise seen from outside, and every edge is walked once in each
// direction by its two faces; reversing one face breaks that agreement.
Shape tetrahedron(int s = 100) {
  return {{{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}};
}

// The banded ring of the capacity sample, small: every other band of quads.
Shape banded_ring() {
  Shape shape;
  const int segments = 8, sides = 6;
  for (int i = 0; i < segments; ++i) {
    for (int j = 0; j < sides; ++j) {
      const double u = 6.283185307179586 * i / segments, v = 6.283185307179586 * j / sides;
      const double out = 200 + 100 * std::cos(v);
      // Coordinates are whole numbers, so round before the cast, which would otherwise cut towards
      // zero: i = 1, j = 0 gives 300 * cos 45 = 212.13, hence (212, 0, 212).
      shape.vertices.push_back({int(std::lround(out * std::cos(u))), int(std::lround(100 * std::sin(v))),
                                int(std::lround(out * std::sin(u)))});
    }
  }
  // Both indices wrap, so j + 1 = 6 comes back to 0 and closes each band round the tube.
  auto at = [&](int i, int j) { return (i % segments) * sides + j % sides; };
  // Bands start at rings 0, 2, 4 and 6 and end at 1, 3, 5 and 7, so all 48 vertices are used but
  // no two bands touch. The ring edges of a band belong to one quad each, which leaves the surface
  // open, while quads next to each other in a band walk their shared edge in opposite directions.
  for (int i = 0; i < segments; i += 2) {
    for (int j = 0; j < sides; ++j) shape.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
  }
  return shape;
}

// An L-shaped prism: its caps are not convex, so which corner comes first matters.
Shape l_prism(bool start_at_dent) {
  const std::vector<std::pair<int, int>> outline = {{-100, -100}, {100, -100}, {100, 0}, {0, 0}, {0, 100}, {-100, 100}};
  Shape shape;
  // The upper level goes first: outline corner k is vertex k on top and n + k at the bottom.
  for (int level : {100, -100}) {
    for (const auto& [x, z] : outline) shape.vertices.push_back({x, level, z});
  }
  const int n = static_cast<int>(outline.size());
  // Seen from +y (x right, z down the page) the outline runs clockwise, so the top
  // cap lists it backwards; its second corner is either a convex one or the dent (3),
  // where the first three corners turn the other way from the outline.
  std::vector<int> top;
  const int first = start_at_dent ? 4 : 0;
  // Adding n keeps the index from going negative. Starting at 4 gives 4, 3, 2, 1, 0, 5, with the
  // dent second; starting at 0 gives 0, 5, 4, 3, 2, 1. Both are the same polygon with the same
  // winding.
  for (int k = 0; k < n; ++k) top.push_back((first - k + n) % n);
  std::vector<int> bottom;
  for (int k = 0; k < n; ++k) bottom.push_back(n + k);
  // The top cap has to stay face 0, since the expected report names it by that number.
  shape.faces = {top, bottom};
  for (int k = 0; k < n; ++k) shape.faces.push_back({k, (k + 1) % n, n + (k + 1) % n, n + k});
  return shape;
}

// Runs the check in this process and returns its wording, so a refusal by the command can be
// compared with it without repeating the text here. The size is passed as int32_t, so the bytes
// must number less than 2^31.
std::string viewer_reason(const std::string& bytes) {
  ObjectCheck check;
  check_object(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()), check);
  char text[200];
  describe_object_problem(check, text, sizeof text);
  return text;
}

struct InfoCase {
  const char* name;
  std::string bytes;
  // 0 when no problem is reported, 1 when the file is readable but has problems, 2 when it is
  // refused. Notes leave it at 0.
  int status;
  // With status 2 there must be exactly one entry, and it is the whole message after the path,
  // newline included.
  std::vector<std::string> lines;  // each must appear in the report
};

std::vector<InfoCase> info_cases() {
  std::vector<InfoCase> cases;
  const std::string whole = v10_bytes(values_of(tetrahedron()));
  cases.push_back({"whole", whole, 0, {"4 vertices, 4 faces: 4 of 3 corners", "radius 173.2 units, safe radius 372",
                                        "shown as intended"}});
  cases.push_back({"trailing", whole + std::string("\x01\x02\x03", 3), 1, {"3 bytes after the last face: never read"}});
  {
    Shape s = tetrahedron();
    s.vertices.push_back({0, 0, 0});
    cases.push_back({"unused", v10_bytes(values_of(s)), 1, {"1 vertex (4) that no face uses"}});
  }
  {
    Shape s = tetrahedron();
    s.faces.push_back({2, 3});
    cases.push_back({"short", v10_bytes(values_of(s)), 1, {"1 face (4) with fewer than 3 corners"}});
  }
  {
    Shape s = tetrahedron();
    // The new vertex goes into both faces that share the edge 0-1, so the surface stays closed.
    // Only face 0 starts with three corners in line (0, 4, 1); face 2 starts 0, 3, 1.
    s.vertices.push_back({100, 0, 0});  // halfway from vertex 0 to vertex 1
    s.faces[0] = {0, 4, 1, 2};
    s.faces[2] = {0, 3, 1, 4};
    cases.push_back({"collinear", v10_bytes(values_of(s)), 1, {"1 face (0) whose first three corners lie on a line"}});
  }
  {
    Shape s = tetrahedron();
    s.faces[1] = {0, 3, 2};
    cases.push_back({"one inward", v10_bytes(values_of(s)), 1, {"1 face (1) wound the wrong way"}});
  }
  {
    Shape s = tetrahedron();
    // Swapping two corners of a triangle reverses its winding. All four are turned, so the faces
    // still agree with each other and only the side they face is wrong.
    for (auto& f : s.faces) std::swap(f[1], f[2]);
    cases.push_back({"inside out", v10_bytes(values_of(s)), 1, {"4 faces (0, 1, 2, 3) wound the wrong way"}});
  }
  cases.push_back({"concave caps", v10_bytes(values_of(l_prism(false))), 0, {"shown as intended"}});
  cases.push_back({"cap from its dent", v10_bytes(values_of(l_prism(true))), 1, {"1 face (0) wound the wrong way"}});
  cases.push_back({"open ring", v10_bytes(values_of(banded_ring())), 0, {"note: not closed", "shown as intended"}});
  {
    Shape s = banded_ring();
    // Face 7 is the second quad of the second band (i = 2, j = 1). Its two neighbours in that band
    // keep their winding, so it is the one that disagrees.
    std::reverse(s.faces[7].begin(), s.faces[7].end());
    cases.push_back({"open ring, one flipped", v10_bytes(values_of(s)), 1,
                     {"1 face (7) of an open surface wound against the faces around them"}});
  }
  // A lone triangle has three edges with one face each. Counts of one also check the singular
  // wording, and the newlines that end the expected text make sure nothing follows it on the line.
  cases.push_back({"one face and a byte more",
                   v10_bytes({3, 100, 100, 100, 100, -100, -100, -100, 100, -100, 1, 3, 0, 1, 2, 0}) + "x", 1,
                   {"3 vertices, 1 face: 1 of 3 corners\n",
                    "(3 edges with one face, 0 with more than two): for 1 face the outside is taken as the side "
                    "most of its neighbours show\n",
                    "problem: 1 byte after the last face"}});
  // 215 * sqrt(3) = 372.4, just over the safe radius of 372.
  cases.push_back({"beyond safe radius", v10_bytes(values_of(tetrahedron(215))), 1, {"beyond the safe radius"}});
  // A single vertex on an axis gives a radius of exactly 372. The status is 1 because the file has
  // no faces.
  cases.push_back({"at safe radius", v10_bytes({1, 372, 0, 0, 0}), 1, {"radius 372.0", "no faces"}});
  cases.push_back({"beyond exactness", v10_bytes(values_of(tetrahedron(600))), 1, {"not exact"}});
  cases.push_back({"empty", v10_bytes({0, 0}), 1, {"0 vertices, 0 faces", "no faces: nothing is drawn"}});
  // A negative count is taken as zero, so the face count follows directly after the vertex count.
  cases.push_back({"negative counts", v10_bytes({-1, -5}), 1,
                   {"the vertex count -1 reads as none", "the face count -5 reads as none"}});

  // Each file breaks off at or soon after the value that gets it refused. The first 40 bytes of
  // the tetrahedron hold 20 values, ending just after the corner count of its second face; the
  // last file names vertex 1 where only vertex 0 exists.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"ends early", whole.substr(0, 40)},
      {"no bytes", ""},
      {"too many vertices", v10_bytes({601})},
      {"too many faces", v10_bytes({0, 301})},
      {"too many corners", v10_bytes({1, 0, 0, 0, 1, 21})},
      {"vertex out of range", v10_bytes({1, 0, 0, 0, 1, 3, 0, 0, 1, 0})},
  };
  for (const auto& [name, bytes] : refused) {
    cases.push_back({name, bytes, 2, {"the viewer refuses it: " + viewer_reason(bytes) + "\n"}});
  }
  return cases;
}

TEST(V10Info, ReportsEachProblemOfACraftedFile) {
  const std::string dir = make_temp_directory();
  for (const auto& c : info_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/case.v10";
    write_file(path, c.bytes);
    const RunResult result = run_v10({"info", path});
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    if (c.status == 2) {
      // A refusal is an error: one line on standard error, as every command says it, and no report.
      ASSERT_EQ(c.lines.size(), 1u);
      EXPECT_EQ(result.err, "v10: " + path + ": " + c.lines[0]);
      EXPECT_EQ(result.out, "");
    } else {
      for (const auto& line : c.lines) EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
      // Ties the two together both ways: a report without problems must exit with 0, and one that
      // lists a problem must not.
      EXPECT_EQ(result.out.find("problem:") == std::string::npos, c.status == 0) << result.out;
    }
  }
}

// A file of another kind given to info is refused once, on standard error, named for
// what it is; a mesh with where to take it instead.
TEST(V10Info, AFileOfAnotherKindIsNamed) {
  const std::string dir = make_temp_directory();
  write_file(dir + "/house.obj", read_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj"));
  // The length is given because the literal contains zero bytes, at which the string would
  // otherwise end. These are the PNG signature and the start of its first chunk, under an object
  // file's name, so the contents must decide.
  write_file(dir + "/pic.v10", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write_file(dir + "/part.fbx", v10_bytes({601}));  // a mesh only by its name
  const std::pair<const char*, const char*> cases[] = {
      {"house.obj", "it is an OBJ mesh: v10 convert makes an object file of it"},
      {"pic.v10", "it is a PNG picture, not an object file"},
      {"part.fbx", "it has 601 vertices, more than the 600 that fit; by its name it is a mesh: v10 convert makes "
                   "an object file of it"},
  };
  for (const auto& [name, reason] : cases) {
    // The files are named relative to dir, and the error is expected to repeat the name as it was
    // given.
    const RunResult result = run_v10({"info", name}, dir);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("v10: ") + name + ": the viewer refuses it: " + reason + "\n");
  }
  std::filesystem::remove_all(dir);
}

// The viewer reads only what it needs of a file, however long: info takes it too.
TEST(V10Info, AFileOverAGibibyteIsReadAsTheViewerReadsIt) {
  const std::string dir = make_temp_directory();
  const std::string path = dir + "/long.v10";
  write_file(path, v10_bytes(values_of(tetrahedron())));
  // Growing the file fills it with zeros. The object takes the first 68 bytes, so exactly 2^30 =
  // 1073741824 bytes remain after the last face.
  ASSERT_EQ(truncate(path.c_str(), (int64_t{1} << 30) + 68), 0);  // sparse: no disk is used
  const RunResult result = run_v10({"info", path});
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.out.find(path + ": 1073741892 bytes\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("problem: 1073741824 bytes after the last face: never read"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "");
  std::filesystem::remove_all(dir);
}

TEST(V10Info, BundledObjectsAreShownAsIntended) {
  std::vector<std::string> arguments{"info"};
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LORQUITH_SOURCE_DIR) + "/objects")) {
    arguments.push_back(entry.path().string());
  }
  // The first argument is the command itself, so more than one means that at least one object was
  // found.
  ASSERT_GT(arguments.size(), 1u);
  const RunResult result = run_v10(arguments);
  // All the objects go through one run, whose status is that of the worst file, so a problem in
  // any of them fails here.
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.find("problem:"), std::string::npos) << result.out;
}

TEST(V10Info, StatusIsTheWorstOfItsFilesAndUnreadableFilesAreNamed) {
  const std::string dir = make_temp_directory();
  write_file(dir + "/good.v10", v10_bytes(values_of(tetrahedron())));
  write_file(dir + "/trailing.v10", v10_bytes(values_of(tetrahedron())) + "xx");
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string error;
  };
  // The missing file comes before the good one, so a status taken from the last file alone would
  // give 0 and fail.
  const std::vector<Case> cases = {
      {{dir + "/good.v10"}, 0, ""},
      {{dir + "/good.v10", dir + "/trailing.v10"}, 1, ""},
      {{dir + "/missing.v10", dir + "/good.v10"}, 2, dir + "/missing.v10: cannot be read: No such file or directory"},
      {{dir}, 2, dir + ": cannot be read: it is a folder"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"info"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const RunResult result = run_v10(arguments);
    EXPECT_EQ(result.exit_status, c.status) << c.files[0];
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
  // Every file is still reported after a bad one.
  const RunResult both = run_v10({"info", dir + "/missing.v10", dir + "/good.v10"});
  // 68 bytes is the tetrahedron's 34 values at two bytes each.
  EXPECT_NE(both.out.find(dir + "/good.v10: 68 bytes"), std::string::npos) << both.out;
}

TEST(V10Cli, ArgumentErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string text;  // in stdout or stderr
  };
  // A text that runs from "v10: " to a newline fixes the message up to the end of its line; the
  // shorter ones fix only a phrase, so the version number can change freely.
  const std::vector<Case> cases = {
      {{}, 2, "v10: give a command: info, make, convert, render or export (or --help)\n"},
      {{"--frobnicate"}, 2,
       "v10: unknown option '--frobnicate': give a command first: info, make, convert, render or export (or --help)\n"},
      {{"make", "cube"}, 2, "v10: make: OUT is required\n"},
      {{"render", "x.v10", "--gif", "x.gif", "--scale", "9"}, 2, "v10: render: --scale: Value 9 not in range 1 to 8\n"},
      {{"info", "--frobnicate", "x.v10"}, 2, "v10: info: The following argument was not expected: --frobnicate\n"},
      {{"--version"}, 0, "v10 "},
      {{"--help"}, 0, "Subcommands:"},
      {{"--help"}, 0, "\nUsage: v10 [OPTIONS] SUBCOMMAND\n"},
      {{"make", "--help"}, 0, "\nUsage: v10 make [OPTIONS] SHAPE OUT\n"},
      {{"info", "--help"}, 0, "FILE"},
      {{"make", "--help"}, 0, "--segments"},
      {{"convert", "--help"}, 0, "IN"},
      {{"export", "--help"}, 0, "OUT"},
      {{"info"}, 2, "FILE is required"},
      {{"make", "cube"}, 2, "OUT is required"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"render", "x.v10"}, 2, "render: give one of --gif OUT and --png DIR"},
  };
  for (const auto& c : cases) {
    const RunResult result = run_v10(c.arguments);
    // The two streams are joined, so these cases check the wording and the status but not which
    // stream carries the text.
    const std::string said = result.out + result.err;
    EXPECT_EQ(result.exit_status, c.status) << said;
    EXPECT_NE(said.find(c.text), std::string::npos) << said;
  }
}

}  // namespace

#endif
