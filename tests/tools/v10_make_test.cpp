// v10 make: the worked tetrahedron, the bundled samples, the shapes' winding and limits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "scene/object_file.h"
#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

// Runs the v10 program's make command and checks both the object files it writes and the requests
// it turns down. Tests that expect a file go through the helper make, which returns the written
// bytes; these are compared with known bytes, or read into a Mesh by parse and measured with the
// small vector helpers. Tests that expect a refusal call run_v10 directly, because make counts a
// non-zero exit as a failure. No state passes between tests: each asks for its own temporary
// folder. Everything here is built only when V10_BINARY is defined.
const double safe_radius = 372;

// Faces hold indices into vertices, in winding order. Coordinates are widened to double so that
// the products in cross and dot are not integer arithmetic.
struct Mesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::vector<int>> faces;
};

// A plain reading of a whole file, for looking at what make wrote.
Mesh parse(const std::string& bytes) {
  // These checks do not stop the caller: gtest's ASSERT macros cannot be used in a function that
  // returns a value, so after a failure the mesh still comes back with whatever was read.
  const ObjectRecords records = read_object_records(bytes);
  EXPECT_EQ(records.problem, object_whole);
  EXPECT_EQ(records.used_bytes, static_cast<int32_t>(bytes.size())) << "trailing bytes";
  Mesh mesh;
  for (const auto& v : records.vertices) mesh.vertices.push_back({double(v[0]), double(v[1]), double(v[2])});
  mesh.faces = records.faces;
  // Each face's record closes with one more word after its corners, and it must be zero: in 3, 0,
  // 1, 2, 0 the first number counts the corners and the last is this word.
  for (int end : records.face_ends) EXPECT_EQ(end, 0);
  return mesh;
}

std::array<double, 3> minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// The order of the arguments carries the winding: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
// swapping them negates the result.
std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The normal of the first three corners, which alone decide facing in the viewer.
std::array<double, 3> first_three_normal(const Mesh& mesh, const std::vector<int>& face) {
  // For the worked tetrahedron's face 0, 1, 2 the two sides are (0, -200, -200) and (-200, 0,
  // -200), which gives (40000, 40000, -40000). The face must have at least three corners.
  const auto& p = mesh.vertices;
  return cross(minus(p[face[1]], p[face[0]]), minus(p[face[2]], p[face[0]]));
}

// The mean of the corners. The tetrahedron's face 0, 1, 2 gives about (33.3, 33.3, -33.3), whose
// dot product with the normal worked out above is 4000000; being positive, it says that the face
// looks away from the origin.
std::array<double, 3> centroid(const Mesh& mesh, const std::vector<int>& face) {
  std::array<double, 3> c{0, 0, 0};
  for (int corner : face) {
    for (int k = 0; k < 3; ++k) c[k] += mesh.vertices[corner][k] / face.size();
  }
  return c;
}

// Measured from the origin, not from the middle of the mesh, so an off-centre shape counts as
// larger. An empty mesh gives 0.
double radius(const Mesh& mesh) {
  double r = 0;
  for (const auto& v : mesh.vertices) r = std::max(r, std::sqrt(dot(v, v)));
  return r;
}

// Takes the shape first and its options after it, and returns the bytes of the file made. A failed
// run is recorded but does not end the test; if no file appeared the result is an empty string.
std::string make(const std::string& dir, const std::vector<std::string>& arguments) {
  const std::string out = dir + "/made.v10";
  // Every call with the same folder reuses this path, so without the removal a run that wrote
  // nothing would hand back the previous shape.
  std::filesystem::remove(out);
  std::vector<std::string> command{"make", arguments[0], out};
  // The output path goes between the shape and its options, as in make sphere OUT --rings 2.
  command.insert(command.end(), arguments.begin() + 1, arguments.end());
  const RunResult result = run_v10(command);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return std::filesystem::exists(out) ? read_file(out) : std::string();
}

TEST(V10Make, TetrahedronIsTheWorkedExampleByteForByte) {
  const std::string expected = v10_bytes({4,  100, 100, 100, 100, -100, -100, -100, 100, -100, -100, -100, 100,
                                          4,  3,   0,   1,   2,   0,    3,    0,    2,   3,    0,    3,    0,
                                          3,  1,   0,   3,   1,   3,    2,    0});
  // 34 words of two bytes: the vertex count, 12 coordinates, the face count, and four faces of
  // five words each.
  ASSERT_EQ(expected.size(), 68u);
  const std::string dir = make_temp_directory();
  EXPECT_EQ(make(dir, {"tetrahedron"}), expected);
  EXPECT_EQ(read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/tetra.v10"), expected);
}

// Every bundled object is what the list of samples makes of it now.
TEST(V10Make, BundledObjectsAreUpToDate) {
  std::ifstream list(std::string(LORQUITH_SOURCE_DIR) + "/tools/v10/samples.txt");
  ASSERT_TRUE(list);
  const std::string dir = make_temp_directory();
  std::string line;
  int samples = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string file;
    std::vector<std::string> arguments;
    // The first word of a line names the file in objects/, and the rest are the shape and options
    // exactly as make takes them.
    words >> file;
    for (std::string word; words >> word;) arguments.push_back(word);
    ASSERT_FALSE(arguments.empty()) << line;
    ++samples;
    EXPECT_EQ(make(dir, arguments), read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/" + file))
        << file << " is stale: run tools/v10/make-samples.sh";
  }
  // A list holding only comments would otherwise pass without a single comparison.
  EXPECT_GT(samples, 0);
  // And nothing in objects/ is left out of the list.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LORQUITH_SOURCE_DIR) + "/objects")) {
    // Opened afresh because the first stream has already been read to its end.
    std::ifstream again(std::string(LORQUITH_SOURCE_DIR) + "/tools/v10/samples.txt");
    std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    // The space after the name keeps it from matching a longer name that merely begins the same
    // way.
    EXPECT_NE(text.find(entry.path().filename().string() + " "), std::string::npos) << entry.path();
  }
}

// Convex shapes: every face's first three corners turn outward, every vertex is used,
// every edge is shared by two faces in opposite directions, and all fits the limits.
TEST(V10Make, ConvexShapesAreClosedAndWoundOutward) {
  // These include the extremes: 20 segments by 15 rings is exactly the 300 faces allowed, and a
  // cube of size 214 has its corners about 370.7 from the origin if they lie at 214 on each axis,
  // where 215 would give about 372.4.
  const std::vector<std::vector<std::string>> cases = {
      {"tetrahedron"}, {"cube"}, {"octahedron"}, {"icosahedron"}, {"sphere"},
      {"sphere", "--segments", "20", "--rings", "15"}, {"sphere", "--segments", "3", "--rings", "2"},
      {"prism"}, {"prism", "--sides", "3"}, {"cube", "--size", "214"}, {"icosahedron", "--size", "372"}};
  const std::string dir = make_temp_directory();
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] + " " + arguments[2] : ""));
    const Mesh mesh = parse(make(dir, arguments));
    ASSERT_FALSE(mesh.faces.empty());
    EXPECT_LE(mesh.vertices.size(), 600u);
    EXPECT_LE(mesh.faces.size(), 300u);
    EXPECT_LE(radius(mesh), safe_radius);
    std::vector<int> used(mesh.vertices.size(), 0);
    std::map<std::pair<int, int>, int> edges;
    for (const auto& face : mesh.faces) {
      ASSERT_GE(face.size(), 3u);
      ASSERT_LE(face.size(), 20u);
      const auto n = first_three_normal(mesh, face);
      // This works only for a convex shape around the origin, where the direction from the origin
      // to a face's middle is always outward.
      EXPECT_GT(dot(n, centroid(mesh, face)), 0) << "face wound inward";
      for (size_t k = 0; k < face.size(); ++k) {
        used[face[k]] = 1;
        // Edges are counted with their direction, and the remainder joins the last corner to the
        // first. Face 0, 1, 2 adds 0-1, 1-2 and 2-0; its neighbour 0, 3, 1 adds 1-0, which closes
        // 0-1.
        ++edges[{face[k], face[(k + 1) % face.size()]}];
      }
    }
    for (int u : used) EXPECT_EQ(u, 1) << "unused vertex";
    for (const auto& [edge, uses] : edges) {
      EXPECT_EQ(uses, 1) << "edge " << edge.first << "-" << edge.second << " used twice the same way";
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << "edge " << edge.first << "-" << edge.second << " open";
    }
  }
}

// The capacity sample fills the store exactly and stays on screen.
TEST(V10Make, TorusFillsTheStoreAndFacesOutOfItsTube) {
  const std::string dir = make_temp_directory();
  const Mesh mesh = parse(make(dir, {"torus"}));
  // A closed torus of four-cornered faces has as many faces as vertices, so 300 faces on 600
  // vertices leave gaps. That is why the edge check for convex shapes is not repeated here.
  ASSERT_EQ(mesh.vertices.size(), 600u);
  ASSERT_EQ(mesh.faces.size(), 300u);
  EXPECT_LT(radius(mesh), safe_radius - 50);
  std::vector<int> used(600, 0);
  for (const auto& face : mesh.faces) {
    ASSERT_EQ(face.size(), 4u);
    for (int corner : face) used[corner] = 1;
    // Outward from the tube: away from the nearest point of the ring's centre line.
    const auto c = centroid(mesh, face);
    // The ring lies in the plane y = 0 around the y axis. A face centred at (150, 0, 0) has (200,
    // 0, 0) as its tube centre, so outward there is (-50, 0, 0), towards the origin; the test used
    // for convex shapes would reject it.
    const double around = std::hypot(c[0], c[2]);
    const double ring = 200;
    const std::array<double, 3> tube_centre{c[0] / around * ring, 0, c[2] / around * ring};
    EXPECT_GT(dot(first_three_normal(mesh, face), minus(c, tube_centre)), 0);
  }
  for (int u : used) EXPECT_EQ(u, 1);
}

TEST(V10Make, RefusesWhatBreaksTheLimitsAndWritesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Messages are searched for within the error output, so an entry may leave out the lead. Where
  // possible an entry breaks one rule only: the torus gets 202 segments, not 201, which would also
  // be odd. With 3 sides that makes 606 vertices, over the limit of 600 as well, yet the message
  // expected is the one about the range.
  const std::vector<Case> cases = {
      {{"blob"}, "unknown shape 'blob': the shapes are tetrahedron, cube, octahedron, icosahedron, sphere, torus "
                 "and prism\n"},
      // Options the shape does not take.
      {{"cube", "--sides", "5"}, "v10: cube: --sides does not apply to a cube, which takes --size\n"},
      {{"tetrahedron", "--segments", "4"}, "--segments does not apply to a tetrahedron, which takes --size\n"},
      {{"octahedron", "--rings", "3"}, "--rings does not apply to an octahedron, which takes --size\n"},
      {{"icosahedron", "--size", "100", "--sides", "3"}, "--sides does not apply to an icosahedron"},
      {{"sphere", "--sides", "4"}, "--sides does not apply to a sphere, which takes --size, --segments and --rings\n"},
      {{"torus", "--rings", "3"}, "--rings does not apply to a torus, which takes --size, --segments and --sides\n"},
      {{"prism", "--rings", "3"}, "--rings does not apply to a prism, which takes --size and --sides\n"},
      // The prism's two names for its corners.
      {{"prism", "--segments", "5", "--sides", "5"}, "--segments and --sides both give the prism's corners"},
      {{"prism", "--sides", "6", "--segments", "5"}, "--segments and --sides both give the prism's corners"},
      // One past each end of each range.
      {{"tetrahedron", "--size", "215"}, "--size must be 1 to 214, not 215\n"},
      {{"cube", "--size", "215"}, "--size must be 1 to 214, not 215\n"},
      {{"cube", "--size", "0"}, "--size must be 1 to 214, not 0\n"},
      {{"cube", "--size", "-5"}, "--size must be 1 to 214, not -5\n"},
      {{"octahedron", "--size", "373"}, "--size must be 1 to 372, not 373\n"},
      {{"icosahedron", "--size", "373"}, "--size must be 1 to 372, not 373\n"},
      {{"sphere", "--size", "372"}, "--size must be 1 to 371, not 372\n"},
      {{"sphere", "--segments", "2"}, "--segments must be 3 to 20, not 2\n"},
      {{"sphere", "--segments", "21"}, "--segments must be 3 to 20, not 21\n"},
      {{"sphere", "--rings", "1"}, "--rings must be 2 to 100, not 1\n"},
      {{"sphere", "--segments", "3", "--rings", "101"}, "--rings must be 2 to 100, not 101\n"},
      {{"torus", "--size", "372"}, "--size must be 1 to 371, not 372\n"},
      {{"torus", "--segments", "2"}, "--segments must be 4 to 200, not 2\n"},
      {{"torus", "--segments", "202", "--sides", "3"}, "--segments must be 4 to 200, not 202\n"},
      {{"torus", "--sides", "2"}, "--sides must be 3 to 150, not 2\n"},
      {{"torus", "--segments", "4", "--sides", "151"}, "--sides must be 3 to 150, not 151\n"},
      {{"prism", "--size", "372"}, "--size must be 1 to 371, not 372\n"},
      {{"prism", "--sides", "2"}, "--sides must be 3 to 20, not 2\n"},
      {{"prism", "--sides", "21"}, "--sides must be 3 to 20, not 21\n"},
      {{"prism", "--segments", "21"}, "--segments must be 3 to 20, not 21\n"},
      // Limits across the options.
      {{"sphere", "--segments", "20", "--rings", "16"}, "--segments times --rings must be at most 300 faces, not 320\n"},
      {{"torus", "--segments", "31"}, "--segments must be even"},
      {{"torus", "--segments", "32"}, "--segments times --sides must be at most 600 vertices, not 640\n"},
      // Not a number at all.
      {{"cube", "--size", "ten"}, "--size"},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    std::vector<std::string> command{"make", c.arguments[0], dir + "/out.v10"};
    command.insert(command.end(), c.arguments.begin() + 1, c.arguments.end());
    const RunResult result = run_v10(command);
    EXPECT_EQ(result.exit_status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.v10")) << c.message;
  }
  // The loop looks for the output file alone; this also catches anything left under another name.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The ranges --help lists are the real ones: each end is accepted, with the shape's
// other counts at their lowest so that the limits across them hold.
TEST(V10Make, EveryRangeInTheHelpIsAcceptedAtBothEnds) {
  const RunResult help = run_v10({"make", "--help"});
  ASSERT_EQ(help.exit_status, 0);
  // Reading starts at this heading, and the next getline drops the heading itself. If the heading
  // is gone, find returns npos and substr throws, which gtest reports as a failure.
  std::istringstream lines(help.out.substr(help.out.find("Shapes and the options")));
  std::string line;
  std::getline(lines, line);
  struct Range {
    std::string option;
    std::string low, high;
  };
  int shapes = 0;
  const std::string dir = make_temp_directory();
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string shape;
    words >> shape;
    if (shape.empty() || shape.rfind("--", 0) == 0) continue;  // a limit's own line, or the end
    ++shapes;
    std::vector<Range> ranges;
    for (std::string word; words >> word;) {
      if (word.rfind("--", 0) != 0) continue;
      std::string span;
      words >> span;
      // For 1..214 the dots are found at position 1, so low is 1 and high is 214.
      const size_t dots = span.find("..");
      if (dots == std::string::npos) continue;  // "or --segments"
      ranges.push_back({word, span.substr(0, dots), span.substr(dots + 2)});
    }
    ASSERT_FALSE(ranges.empty()) << line;
    EXPECT_EQ(ranges[0].option, "--size") << line;
    for (const Range& range : ranges) {
      for (const std::string& end : {range.low, range.high}) {
        std::vector<std::string> arguments{shape, range.option, end};
        for (const Range& other : ranges) {
          // A torus with 150 sides is run with 4 segments, which is exactly 600 vertices; more
          // segments would break the shared limit and not the range under test. The size is left
          // at its default.
          if (other.option != range.option && other.option != "--size") {
            arguments.insert(arguments.end(), {other.option, other.low});
          }
        }
        SCOPED_TRACE(line + ": " + range.option + " " + end);
        EXPECT_FALSE(make(dir, arguments).empty());
      }
    }
  }
  // Also guards the reading of the help text: a stray line taken for a shape, or a shape's line
  // passed over, changes this count.
  EXPECT_EQ(shapes, 7);
}

// The folder missing/ is never created, so the write has to fail; the message must give both the
// path and the system's reason.
TEST(V10Make, ReportsAnOutputThatCannotBeWritten) {
  const std::string dir = make_temp_directory();
  const RunResult result = run_v10({"make", "cube", dir + "/missing/cube.v10"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find(dir + "/missing/cube.v10"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
}

}  // namespace

#endif
