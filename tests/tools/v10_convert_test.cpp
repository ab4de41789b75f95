// v10 convert and export: meshes the tests write in several formats, checked with info.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "scene/object_file.h"
#include "support/test_support.h"

#ifdef V10_BINARY

namespace {

using Point = std::array<double, 3>;

struct Mesh {
  std::vector<Point> points;
  std::vector<std::vector<int>> faces;  // counter-clockwise from outside unless a case turns them
};

// A box off the origin, of odd proportions, so centring and scaling both show.
Mesh box() {
  Mesh m;
  for (int i = 0; i < 8; ++i) m.points.push_back({i & 4 ? 7.0 : 3.0, i & 2 ? 2.5 : 0.5, i & 1 ? -1.0 : -2.0});
  m.faces = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
  return m;
}

Mesh triangulated(const Mesh& m) {
  Mesh t{m.points, {}};
  for (const auto& f : m.faces) {
    for (size_t k = 1; k + 1 < f.size(); ++k) t.faces.push_back({f[0], f[k], f[k + 1]});
  }
  return t;
}

Mesh turned_inside_out(Mesh m) {
  for (auto& f : m.faces) std::reverse(f.begin(), f.end());
  return m;
}

// An L-shaped prism: its caps are not convex, so they must come out in convex pieces.
Mesh l_prism() {
  const std::vector<std::pair<double, double>> outline = {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}};
  Mesh m;
  for (double level : {1.0, -1.0}) {
    for (const auto& [x, z] : outline) m.points.push_back({x, level, z});
  }
  const int n = static_cast<int>(outline.size());
  std::vector<int> top, bottom;
  for (int k = 0; k < n; ++k) {
    top.push_back(n - 1 - k);
    bottom.push_back(n + k);
  }
  m.faces = {top, bottom};
  for (int k = 0; k < n; ++k) m.faces.push_back({k, (k + 1) % n, n + (k + 1) % n, n + k});
  return m;
}

// Two unit boxes placed by their nodes' transforms, one on either side of the origin.
std::string two_boxes_collada() {
  std::ostringstream positions, corners;
  for (int i = 0; i < 8; ++i) positions << (i & 4 ? 1 : -1) << " " << (i & 2 ? 1 : -1) << " " << (i & 1 ? 1 : -1) << " ";
  for (const auto& f : box().faces) {
    for (int c : f) corners << c << " ";
  }
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_geometries>
    <geometry id="box" name="box">
      <mesh>
        <source id="box-positions">
          <float_array id="box-positions-array" count="24">)" + positions.str() + R"(</float_array>
          <technique_common>
            <accessor source="#box-positions-array" count="8" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="box-vertices"><input semantic="POSITION" source="#box-positions"/></vertices>
        <polylist count="6">
          <input semantic="VERTEX" source="#box-vertices" offset="0"/>
          <vcount>4 4 4 4 4 4</vcount>
          <p>)" + corners.str() + R"(</p>
        </polylist>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="left"><translate>-10 0 0</translate><instance_geometry url="#box"/></node>
      <node id="right"><translate>10 0 0</translate><instance_geometry url="#box"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
}

// A finely divided sphere: far more triangles than the store holds.
Mesh fine_sphere(int segments, int rings) {
  Mesh m;
  const double pi = 3.141592653589793;
  for (int r = 0; r <= rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      const double polar = pi * r / rings, around = 2 * pi * k / segments;
      m.points.push_back({std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)});
    }
  }
  auto at = [&](int r, int k) { return r * segments + k % segments; };
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      m.faces.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1)});
      m.faces.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k)});
    }
  }
  return m;
}

std::string as_obj(const Mesh& m) {
  std::ostringstream o;
  for (const auto& p : m.points) o << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
  for (const auto& f : m.faces) {
    o << "f";
    for (int c : f) o << " " << c + 1;
    o << "\n";
  }
  return o.str();
}

std::string as_stl(const Mesh& m) {
  std::ostringstream o;
  o << "solid test\n";
  for (const auto& f : triangulated(m).faces) {
    o << " facet normal 0 0 0\n  outer loop\n";
    for (int c : f) o << "   vertex " << m.points[c][0] << " " << m.points[c][1] << " " << m.points[c][2] << "\n";
    o << "  endloop\n endfacet\n";
  }
  o << "endsolid test\n";
  return o.str();
}

std::string as_ply(const Mesh& m) {
  std::ostringstream o;
  o << "ply\nformat ascii 1.0\nelement vertex " << m.points.size()
    << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << m.faces.size()
    << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& p : m.points) o << p[0] << " " << p[1] << " " << p[2] << "\n";
  for (const auto& f : m.faces) {
    o << f.size();
    for (int c : f) o << " " << c;
    o << "\n";
  }
  return o.str();
}

using Object = ObjectRecords;

Object parse(const std::string& bytes) {
  Object o = read_object_records(bytes);
  EXPECT_EQ(o.problem, object_whole);
  return o;
}

double radius(const Object& o) {
  double r = 0;
  for (const auto& v : o.vertices) r = std::max(r, std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
  return r;
}

// Faces by their corners' positions, each turned to start at its smallest, so two
// objects compare equal whatever their vertex numbers and face order.
std::multiset<std::vector<std::array<int, 3>>> shape_of(const Object& o) {
  std::multiset<std::vector<std::array<int, 3>>> faces;
  for (const auto& f : o.faces) {
    std::vector<std::array<int, 3>> corners;
    for (int c : f) corners.push_back(o.vertices[c]);
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    faces.insert(corners);
  }
  return faces;
}

struct ConvertCase {
  const char* name;
  std::string file;
  std::string text;
  size_t vertices;  // 0: not checked
  size_t faces;     // 0: not checked, only the limits
  bool convex = true;
};

TEST(V10Convert, MeshesComeOutCentredAtTheSafeRadiusAndWoundOutward) {
  const std::vector<ConvertCase> cases = {
      {"box as OBJ", "box.obj", as_obj(box()), 8, 6},
      {"box as STL", "box.stl", as_stl(box()), 8, 6},
      {"box as PLY", "box.ply", as_ply(box()), 8, 6},
      {"box inside out", "inward.obj", as_obj(turned_inside_out(box())), 8, 6},
      {"triangles inside out", "inward.stl", as_stl(turned_inside_out(box())), 8, 6},
      {"too many faces", "sphere.obj", as_obj(fine_sphere(48, 24)), 0, 0},
      {"too many faces, inside out", "sphere.ply", as_ply(turned_inside_out(fine_sphere(40, 30))), 0, 0},
      {"concave caps", "l.obj", as_obj(l_prism()), 12, 0, false},
      {"two nodes", "two.dae", two_boxes_collada(), 16, 12, false},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/" + c.file, c.text);
    const std::string out = dir + "/" + c.file + ".v10";
    const RunResult converted = run_v10({"convert", "--crease", "180", dir + "/" + c.file, out});
    ASSERT_EQ(converted.exit_status, 0) << converted.out << converted.err;
    const RunResult info = run_v10({"info", out});
    EXPECT_EQ(info.exit_status, 0) << info.out;
    const Object o = parse(read_file(out));
    if (c.vertices != 0) {
      EXPECT_EQ(o.vertices.size(), c.vertices);
    }
    if (c.faces != 0) {
      EXPECT_EQ(o.faces.size(), c.faces);
    }
    EXPECT_LE(o.vertices.size(), 600u);
    EXPECT_LE(o.faces.size(), 300u);
    if (c.vertices == 0) {
      EXPECT_GT(o.faces.size(), 150u) << "simplified further than it needed";
    }
    EXPECT_LE(radius(o), 372.0);
    EXPECT_GE(radius(o), 369.0);
    // Centred: the bounding box's middle within a unit of the origin.
    for (int k = 0; k < 3; ++k) {
      int low = 32767, high = -32768;
      for (const auto& v : o.vertices) {
        low = std::min(low, v[k]);
        high = std::max(high, v[k]);
      }
      EXPECT_LE(std::abs(low + high), 2) << "axis " << k;
    }
    // Outward: on convex shapes every face's first three corners turn away from the centre.
    for (const auto& f : o.faces) {
      if (!c.convex) break;
      ASSERT_GE(f.size(), 3u);
      ASSERT_LE(f.size(), 20u);
      std::array<double, 3> a, b, centre{0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        a[k] = o.vertices[f[1]][k] - o.vertices[f[0]][k];
        b[k] = o.vertices[f[2]][k] - o.vertices[f[0]][k];
        for (int corner : f) centre[k] += o.vertices[corner][k] / double(f.size());
      }
      const std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0);
    }
  }
}

TEST(V10Convert, ExportThenConvertBackReturnsTheSameObject) {
  const std::string dir = make_temp_directory();
  for (const char* sample : {"tetra.v10", "cube.v10", "prism.v10", "sphere.v10", "torus.v10"}) {
    SCOPED_TRACE(sample);
    const std::string original = std::string(LORQUITH_SOURCE_DIR) + "/objects/" + sample;
    const RunResult exported = run_v10({"export", original, dir + "/out.obj"});
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    // The object file's frame: +z up, the front toward +y, with no creases to split.
    const RunResult back = run_v10({"convert", "--keep-size", "--up", "z", "--yaw", "180", "--crease", "180",
                                    dir + "/out.obj", dir + "/back.v10"});
    ASSERT_EQ(back.exit_status, 0) << back.err;
    const Object before = parse(read_file(original));
    const Object after = parse(read_file(dir + "/back.v10"));
    EXPECT_EQ(after.vertices.size(), before.vertices.size());
    EXPECT_EQ(after.faces.size(), before.faces.size());
    EXPECT_TRUE(shape_of(after) == shape_of(before));
  }
}

TEST(V10Convert, RefusesWhatItCannotConvertAndWritesNothing) {
  const std::string dir = make_temp_directory();
  write_file(dir + "/words.obj", "this is not a mesh\n");
  write_file(dir + "/points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
  write_file(dir + "/flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
  write_file(dir + "/box.obj", as_obj(box()));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{dir + "/missing.obj", dir + "/out.v10"}, dir + "/missing.obj: cannot be read: No such file or directory"},
      {{dir, dir + "/out.v10"}, dir + ": cannot be read: it is a folder"},
      {{dir + "/words.obj", dir + "/out.v10"}, dir + "/words.obj: not a mesh that can be read"},
      {{dir + "/points.obj", dir + "/out.v10"}, dir + "/points.obj: "},
      {{dir + "/flat.obj", dir + "/out.v10"}, dir + "/flat.obj: nothing is left of it at whole-unit precision"},
      {{dir + "/box.obj", dir + "/no/such/dir/out.v10"}, dir + "/no/such/dir/out.v10: "},
      {{"--radius", "373", dir + "/box.obj", dir + "/out.v10"}, "--radius"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"convert"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run_v10(arguments);
    EXPECT_EQ(result.exit_status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.v10")) << c.message;
  }
  // Nothing but the inputs: no temporary file is left behind either.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 4u);
}

// A sliver far below a unit at the box's corner rounds onto one point and goes.
TEST(V10Convert, DropsFacesThatCollapseAtWholeUnits) {
  Mesh m = box();
  const int base = static_cast<int>(m.points.size());
  m.points.push_back({7.0001, 2.5, -1.0});
  m.points.push_back({7.0, 2.5001, -1.0});
  m.points.push_back({7.0, 2.5, -1.0001});
  m.faces.push_back({base, base + 1, base + 2});
  const std::string dir = make_temp_directory();
  write_file(dir + "/sliver.obj", as_obj(m));
  const RunResult result = run_v10({"convert", "--crease", "180", dir + "/sliver.obj", dir + "/sliver.v10"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("dropped 1 face that collapses at whole units"), std::string::npos) << result.out;
  const Object o = parse(read_file(dir + "/sliver.v10"));
  EXPECT_EQ(o.vertices.size(), 8u);
  EXPECT_EQ(o.faces.size(), 6u);
  EXPECT_EQ(run_v10({"info", dir + "/sliver.v10"}).exit_status, 0);
}

TEST(V10Convert, ScalesToAGivenRadius) {
  const std::string dir = make_temp_directory();
  write_file(dir + "/box.obj", as_obj(box()));
  const RunResult result = run_v10({"convert", "--radius", "100", dir + "/box.obj", dir + "/box.v10"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const double r = radius(parse(read_file(dir + "/box.v10")));
  EXPECT_LE(r, 100.0);
  EXPECT_GE(r, 98.0);
}

TEST(V10Export, WritesPolygonsAsTheyAreAndNamesItsErrors) {
  const std::string dir = make_temp_directory();
  const std::string tetra = std::string(LORQUITH_SOURCE_DIR) + "/objects/tetra.v10";
  ASSERT_EQ(run_v10({"export", tetra, dir + "/tetra.obj"}).exit_status, 0);
  const std::string obj = read_file(dir + "/tetra.obj");
  EXPECT_NE(obj.find("v 100 100 100\nv 100 -100 -100\nv -100 100 -100\nv -100 -100 100\n"
                     "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n"),
            std::string::npos)
      << obj;

  // A face of two corners has no OBJ form: left out, with a warning.
  write_file(dir + "/short.v10", v10_bytes({3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 0, 1, 0, 3, 0, 1, 2, 0}));
  const RunResult short_face = run_v10({"export", dir + "/short.v10", dir + "/short.obj"});
  EXPECT_EQ(short_face.exit_status, 1);
  EXPECT_NE(short_face.err.find("1 faces of fewer than 3 corners left out"), std::string::npos) << short_face.err;
  EXPECT_NE(read_file(dir + "/short.obj").find("f 1 2 3\n"), std::string::npos);

  write_file(dir + "/refused.v10", v10_bytes({601}));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{dir + "/missing.v10", dir + "/out.obj"}, dir + "/missing.v10: cannot be read: No such file or directory"},
      {{dir + "/refused.v10", dir + "/out.obj"}, dir + "/refused.v10: the viewer refuses it: it has 601 vertices"},
      {{tetra, dir + "/none/out.obj"}, dir + "/none/out.obj: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments{"export"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run_v10(arguments);
    EXPECT_EQ(result.exit_status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.obj"));
  }
}


// Each face's farthest corner from the plane of its first three, as a part of its
// longest edge, less the two and three quarter units rounding may add.
double worst_bend(const Object& o) {
  double worst = 0;
  for (const auto& f : o.faces) {
    auto at = [&](int c) { return std::array<double, 3>{double(o.vertices[c][0]), double(o.vertices[c][1]), double(o.vertices[c][2])}; };
    const auto a = at(f[0]), b = at(f[1]), c = at(f[2]);
    const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double longest = 0, farthest = 0;
    for (size_t k = 0; k < f.size(); ++k) {
      const auto p = at(f[k]), q = at(f[(k + 1) % f.size()]);
      longest = std::max(longest, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2])));
      farthest = std::max(farthest, std::fabs((p[0] - a[0]) * n[0] + (p[1] - a[1]) * n[1] + (p[2] - a[2]) * n[2]) / l);
    }
    worst = std::max(worst, (farthest - 2.75) / longest);
  }
  return worst;
}

std::array<int, 3> extents(const Object& o) {
  std::array<int, 3> low{32767, 32767, 32767}, high{-32768, -32768, -32768};
  for (const auto& v : o.vertices) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], v[k]);
      high[k] = std::max(high[k], v[k]);
    }
  }
  return {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
}

// A box of the given sizes about the origin.
Mesh sized_box(double x, double y, double z) {
  Mesh m = box();
  for (auto& p : m.points) p = {p[0] > 5 ? x / 2 : -x / 2, p[1] > 1 ? y / 2 : -y / 2, p[2] > -1.5 ? z / 2 : -z / 2};
  return m;
}

// The sphere cut at its equator into two meshes whose seam corners lie a hair apart,
// as parts exported one by one come out.
Mesh seamed_sphere() {
  Mesh m = fine_sphere(96, 48);
  const size_t first = m.points.size();
  for (size_t i = 0; i < first; ++i) m.points.push_back({m.points[i][0] + 1e-7, m.points[i][1], m.points[i][2] - 1e-7});
  for (auto& f : m.faces) {
    double y = 0;
    for (int c : f) y += m.points[c][1];
    if (y < 0) {
      for (int& c : f) c += static_cast<int>(first);
    }
  }
  return m;
}

struct ConvertRun {
  RunResult result;
  Object object;
};

ConvertRun convert(const std::string& dir, const std::string& file, const std::string& text,
                   std::vector<std::string> options = {}) {
  write_file(dir + "/" + file, text);
  std::vector<std::string> arguments{"convert"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(dir + "/" + file);
  arguments.push_back(dir + "/" + file + ".v10");
  ConvertRun run{run_v10(arguments), {}};
  if (run.result.exit_status <= 1) run.object = parse(read_file(dir + "/" + file + ".v10"));
  return run;
}

TEST(V10Convert, FinelyDividedMeshesFillTheStoreWithFlatPolygons) {
  const std::string dir = make_temp_directory();
  struct Case {
    const char* name;
    Mesh mesh;
    std::string says;  // a line the conversion must report
  };
  const std::vector<Case> cases = {
      {"sphere", fine_sphere(96, 48), "simplified 9120 triangles to"},
      {"sphere in two parts with a seam", seamed_sphere(), "simplified 9024 triangles to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertRun run = convert(dir, "fine.obj", as_obj(c.mesh));
    ASSERT_EQ(run.result.exit_status, 0) << run.result.out << run.result.err;
    EXPECT_NE(run.result.out.find(c.says), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find("coarse"), std::string::npos) << run.result.out;
    EXPECT_GE(run.object.faces.size(), 280u) << run.result.out;
    EXPECT_LE(run.object.faces.size(), 300u);
    EXPECT_LE(run.object.vertices.size(), 600u);
    size_t triangles = 0;
    for (const auto& f : run.object.faces) triangles += f.size() == 3;
    // Some are paired, not all: a sphere whose bent pairs are left as triangles is the
    // closer at its own size (0.41 % of its radius against 0.44 % with three in four paired).
    EXPECT_LT(triangles, run.object.faces.size() * 9 / 10) << "few triangles paired";
    EXPECT_LE(worst_bend(run.object), 0.03);
    EXPECT_EQ(run_v10({"info", dir + "/fine.obj.v10"}).exit_status, 0);
    // The same input gives the same bytes.
    const std::string first = read_file(dir + "/fine.obj.v10");
    ASSERT_EQ(convert(dir, "fine.obj", as_obj(c.mesh)).result.exit_status, 0);
    EXPECT_EQ(read_file(dir + "/fine.obj.v10"), first);
  }
}

TEST(V10Convert, DropsAPartTooSmallToSee) {
  Mesh m = fine_sphere(48, 24);
  const int base = static_cast<int>(m.points.size());
  for (const auto& p : box().points) m.points.push_back({0.9 + p[0] * 1e-3, p[1] * 1e-3, p[2] * 1e-3});
  for (auto f : box().faces) {
    for (int& c : f) c += base;
    m.faces.push_back(f);
  }
  const std::string dir = make_temp_directory();
  const ConvertRun run = convert(dir, "speck.obj", as_obj(m));
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("dropped 1 part too small to see (12 triangles)"), std::string::npos) << run.result.out;
  EXPECT_GE(run.object.faces.size(), 270u);
  EXPECT_EQ(run_v10({"info", dir + "/speck.obj.v10"}).exit_status, 0);
}

// The source's up becomes the screen's up (+z); the front, or the largest outline,
// faces the viewer (+y) at the first frame.
TEST(V10Convert, TurnsTheSourceUpAndItsLargestOutlineToTheViewer) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::vector<std::string> options;
    int tallest, thinnest;  // model axes after converting
  };
  const std::vector<Case> cases = {
      {"tall in y, y up by default", sized_box(1, 3, 0.5), {}, 2, 1},
      {"tall in z, said to be z up", sized_box(1, 0.5, 3), {"--up", "z"}, 2, 1},
      {"tall in x, said to be -x up", sized_box(3, 1, 0.5), {"--up", "-x"}, 2, 1},
      {"thin across, turned to show its side", sized_box(0.3, 2, 1), {}, 2, 1},
      {"turned a quarter by hand", sized_box(1, 3, 0.3), {"--yaw", "90"}, 2, 0},
      // Seen from the front it would be a line: a sheet on the ground faces the viewer.
      {"a sheet lying flat, tilted", sized_box(2, 0.01, 1), {}, 0, 1},
      {"a sheet lying flat, up said by hand", sized_box(2, 0.01, 1), {"--up", "y"}, 0, 2},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertRun run = convert(dir, "box.obj", as_obj(c.mesh), c.options);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const auto size = extents(run.object);
    EXPECT_EQ(std::max_element(size.begin(), size.end()) - size.begin(), c.tallest) << run.result.out;
    EXPECT_EQ(std::min_element(size.begin(), size.end()) - size.begin(), c.thinnest) << run.result.out;
  }
  EXPECT_NE(run_v10({"convert", "--up", "w", dir + "/box.obj", dir + "/out.v10"}).err.find("--up"), std::string::npos);
}

TEST(V10Convert, OpenSurfacesGetBackFacesOrFaceTheViewer) {
  const std::string dir = make_temp_directory();
  // One quad facing away from the viewer (-z in the source, -y on the screen).
  Mesh plane{{{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}, {{0, 1, 2, 3}}};
  const ConvertRun small = convert(dir, "plane.obj", as_obj(plane));
  ASSERT_EQ(small.result.exit_status, 0) << small.result.err;
  EXPECT_NE(small.result.out.find("gave 1 face of open surfaces back faces"), std::string::npos) << small.result.out;
  ASSERT_EQ(small.object.faces.size(), 2u);
  EXPECT_EQ(small.object.vertices.size(), 8u);  // the back has corners of its own
  std::set<int> corners(small.object.faces[0].begin(), small.object.faces[0].end());
  for (int c : small.object.faces[1]) EXPECT_EQ(corners.count(c), 0u);
  const RunResult info = run_v10({"info", dir + "/plane.obj.v10"});
  EXPECT_EQ(info.exit_status, 0) << info.out;
  EXPECT_NE(info.out.find("2 faces paired with back faces"), std::string::npos) << info.out;

  // A grid of 200 quads leaves no room for backs: it is turned to face the viewer.
  Mesh grid;
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 10; ++j) grid.points.push_back({i * 0.1, j * 0.1, 0});
  }
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 10; ++j) grid.faces.push_back({i * 11 + j, i * 11 + j + 1, (i + 1) * 11 + j + 1, (i + 1) * 11 + j});
  }
  const ConvertRun large = convert(dir, "grid.obj", as_obj(grid));
  ASSERT_EQ(large.result.exit_status, 0) << large.result.err;
  EXPECT_NE(large.result.out.find("one-sided, facing the viewer at the first frame"), std::string::npos)
      << large.result.out;
  for (const auto& f : large.object.faces) {
    const auto& a = large.object.vertices[f[0]];
    const auto& b = large.object.vertices[f[1]];
    const auto& c = large.object.vertices[f[2]];
    const double ny = double(b[2] - a[2]) * (c[0] - a[0]) - double(b[0] - a[0]) * (c[2] - a[2]);
    EXPECT_GT(ny, 0) << "a face turned away from the viewer";
  }
  EXPECT_EQ(run_v10({"info", dir + "/grid.obj.v10"}).exit_status, 0);

  // Beside it, a small sheet whose back fits gets one, each surface whole or not at all.
  Mesh both = grid;
  const int base = static_cast<int>(both.points.size());
  for (const auto& p : plane.points) both.points.push_back({p[0] * 0.2 + 1, p[1] * 0.2 + 0.5, 0.5});
  both.faces.push_back({base, base + 1, base + 2, base + 3});
  const ConvertRun mixed = convert(dir, "both.obj", as_obj(both));
  ASSERT_EQ(mixed.result.exit_status, 0) << mixed.result.err;
  EXPECT_NE(mixed.result.out.find("gave 1 face of open surfaces back faces"), std::string::npos) << mixed.result.out;
  EXPECT_NE(mixed.result.out.find("kept 200 faces of open surfaces one-sided, facing the viewer at the first frame: "
                                  "no room for more back faces"),
            std::string::npos)
      << mixed.result.out;
  EXPECT_EQ(mixed.object.faces.size(), 202u);
  EXPECT_EQ(run_v10({"info", dir + "/both.obj.v10"}).exit_status, 0);
}

Mesh without_faces(Mesh m, std::initializer_list<size_t> faces) {
  for (auto f = std::rbegin(faces); f != std::rend(faces); ++f) m.faces.erase(m.faces.begin() + static_cast<long>(*f));
  return m;
}

// The rings of a fine sphere from the top down to the given ring: a cap open below.
Mesh cap_of_sphere(int segments, int rings, int down_to) {
  Mesh m = fine_sphere(segments, rings);
  m.faces.resize(static_cast<size_t>(2 * segments * down_to));
  return m;
}

// Only a back that can be seen from some side needs a back face: the inside of a pot
// shows from above, but not under a lid that sits on its rim.
TEST(V10Convert, OpenSurfacesGetBackFacesOnlyWhereTheirBacksShow) {
  const Mesh pot = without_faces(box(), {2});  // the top (+y) left open
  Mesh covered = pot;
  const Mesh lid = sized_box(5, 0.5, 2);
  const int base = static_cast<int>(covered.points.size());
  for (const auto& p : lid.points) covered.points.push_back(p);
  for (auto f : lid.faces) {
    for (int& c : f) c += base;
    covered.faces.push_back(f);
  }
  // sized_box is centred on the origin: on the rim, a little wider than the pot.
  for (size_t v = static_cast<size_t>(base); v < covered.points.size(); ++v) {
    covered.points[v] = {covered.points[v][0] + 5, covered.points[v][1] + 2.75, covered.points[v][2] - 1.5};
  }
  struct Case {
    const char* name;
    Mesh mesh;
    const char* says;
    const char* never;
  };
  const std::vector<Case> cases = {
      {"open", pot, "gave 5 faces of open surfaces back faces", "hidden"},
      {"under a lid", covered, "kept 5 faces of open surfaces one-sided: their backs are hidden from every side",
       "back faces"},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertRun run = convert(dir, "pot.obj", as_obj(c.mesh));
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_NE(run.result.out.find(c.says), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find(c.never), std::string::npos) << run.result.out;
    EXPECT_EQ(run_v10({"info", dir + "/pot.obj.v10"}).exit_status, 0);
  }
}

// A mesh whose triangles all fit but whose polygons do not (a cap that is not convex)
// keeps its triangles as they are: merged within the rounding, its bent sides would
// be drawn from one corner and move by up to a unit where nothing needs reducing.
TEST(V10Convert, AMeshThatNeedsNoReductionKeepsItsTriangles) {
  Mesh prism = l_prism();
  prism.points[0][1] += 0.002;  // its sides at that corner bent by a fraction of a unit
  const std::string dir = make_temp_directory();
  const ConvertRun run = convert(dir, "prism.obj", as_obj(prism));
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("kept its 20 triangles"), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find("uses 20 of the 300 faces"), std::string::npos) << run.result.out;
  ASSERT_EQ(run.object.faces.size(), 20u);
  for (const auto& f : run.object.faces) EXPECT_EQ(f.size(), 3u);
}

// A surface open only through small holes is closed: the background shows through
// the holes, and back faces would spend the budget on what is rarely seen.
TEST(V10Convert, SmallHolesLeaveASurfaceClosed) {
  struct Case {
    const char* name;
    Mesh mesh;
    bool open;
  };
  const std::vector<Case> cases = {
      {"kept as it is, one triangle missing", without_faces(fine_sphere(12, 6), {70}), false},
      {"simplified, two quads missing", without_faces(fine_sphere(48, 24), {1100, 1101, 1102, 1103}), false},
      {"kept as it is, the top third", cap_of_sphere(12, 6, 2), true},
      {"simplified, the top half", cap_of_sphere(48, 24, 12), true},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertRun run = convert(dir, "holed.obj", as_obj(c.mesh));
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    const bool backed = run.result.out.find("of open surfaces back faces") != std::string::npos;
    const bool one_sided = run.result.out.find("one-sided") != std::string::npos;
    EXPECT_EQ(backed || one_sided, c.open) << run.result.out;
    EXPECT_EQ(run_v10({"info", dir + "/holed.obj.v10"}).exit_status, 0);
  }
}

// A flat sheet of many corners has nothing for more faces to show: it says why it
// stays under the faces a big source fills.
TEST(V10Convert, SaysWhyABigSourceUsesFewFaces) {
  Mesh grid;
  for (int i = 0; i <= 40; ++i) {
    for (int j = 0; j <= 40; ++j) grid.points.push_back({i * 0.1, j * 0.1, 0});
  }
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) {
      grid.faces.push_back({i * 41 + j, i * 41 + j + 1, (i + 1) * 41 + j + 1});
      grid.faces.push_back({i * 41 + j, (i + 1) * 41 + j + 1, (i + 1) * 41 + j});
    }
  }
  const std::string dir = make_temp_directory();
  const ConvertRun run = convert(dir, "flat.obj", as_obj(grid));
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  ASSERT_LT(run.object.faces.size(), 280u) << run.result.out;
  EXPECT_NE(run.result.out.find("uses " + std::to_string(run.object.faces.size()) +
                                " of the 300 faces: its vertices are spent"),
            std::string::npos)
      << run.result.out;
  EXPECT_NE(run.result.out.find("no polygon is bent by more than half a unit"), std::string::npos) << run.result.out;
  EXPECT_EQ(run_v10({"info", dir + "/flat.obj.v10"}).exit_status, 0);
}

TEST(V10Convert, SharpensCreasesWhileVerticesAreLeft) {
  const std::string dir = make_temp_directory();
  struct Case {
    std::vector<std::string> options;
    size_t vertices;
  };
  for (const auto& c : std::vector<Case>{{{}, 24}, {{"--crease", "100"}, 8}, {{"--crease", "180"}, 8}}) {
    const ConvertRun run = convert(dir, "box.obj", as_obj(box()), c.options);
    ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
    EXPECT_EQ(run.object.vertices.size(), c.vertices) << run.result.out;
    EXPECT_EQ(run.object.faces.size(), 6u);
    const RunResult info = run_v10({"info", dir + "/box.obj.v10"});
    EXPECT_EQ(info.exit_status, 0) << info.out;
    EXPECT_EQ(info.out.find("not closed"), std::string::npos) << "split corners still join their faces\n" << info.out;
  }
}

// A quad of the box twisted by an eighth of its edge is not kept as it is.
TEST(V10Convert, HoldsEveryPolygonToOneFlatness) {
  Mesh m = box();
  m.points[7][0] += 0.5;  // on the +x face, whose edges are 2 and 1
  const std::string dir = make_temp_directory();
  const ConvertRun run = convert(dir, "twisted.obj", as_obj(m), {"--crease", "180"});
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  EXPECT_LE(worst_bend(run.object), 0.03) << run.result.out;
  EXPECT_GT(run.object.faces.size(), 6u);
  EXPECT_EQ(run_v10({"info", dir + "/twisted.obj.v10"}).exit_status, 0);
}

// An object file wound inside out, small and off the origin is mended in place when
// asked: by its name, or through a link to it.
TEST(V10Convert, MendsObjectFilesInPlace) {
  const std::string bad = v10_bytes({4, 30, 10, 10, 30, -10, -10, 10, 10, -10, 10, -10, 10, 4, 3, 0, 2, 1, 0,
                                     3, 0, 3, 2, 0, 3, 0, 1, 3, 0, 3, 1, 2, 3, 0});
  for (const char* name : {"bad.v10", "link.v10"}) {
    SCOPED_TRACE(name);
    const std::string dir = make_temp_directory();
    write_file(dir + "/bad.v10", bad);
    std::filesystem::create_symlink("bad.v10", dir + "/link.v10");
    const std::string path = dir + "/" + name;
    ASSERT_EQ(run_v10({"info", path}).exit_status, 1);
    const RunResult result = run_v10({"convert", path, "--in-place"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Object o = parse(read_file(path));
    EXPECT_EQ(o.vertices.size(), 4u);
    EXPECT_EQ(o.faces.size(), 4u);
    EXPECT_GE(radius(o), 369.0);
    EXPECT_LE(radius(o), 372.0);
    EXPECT_EQ(run_v10({"info", path}).exit_status, 0);
    std::filesystem::remove_all(dir);
  }
}

// --in-place takes the place of OUT; without either, OUT is missing.
TEST(V10Convert, InPlaceOrOutButNotBoth) {
  const std::string dir = make_temp_directory();
  ASSERT_EQ(run_v10({"make", "cube", "cube.v10"}, dir).exit_status, 0);
  const std::string before = read_file(dir + "/cube.v10");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"convert", "cube.v10"}, "v10: convert: OUT is required\nRun with --help for more information.\n"},
      {{"convert", "cube.v10", "other.v10", "--in-place"},
       "v10: convert: OUT excludes --in-place\nRun with --help for more information.\n"},
  };
  for (const auto& [arguments, message] : cases) {
    const RunResult result = run_v10(arguments, dir);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, message);
  }
  EXPECT_EQ(read_file(dir + "/cube.v10"), before);
  EXPECT_FALSE(std::filesystem::exists(dir + "/other.v10"));
  std::filesystem::remove_all(dir);
}

TEST(V10Convert, WarnsWhenTheResultIsTooSmallToSee) {
  const std::string dir = make_temp_directory();
  Mesh unit = sized_box(1, 1, 1);
  const ConvertRun run = convert(dir, "unit.obj", as_obj(unit), {"--keep-size"});
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_NE(run.result.err.find("a dot of about 1 pixels on the screen"), std::string::npos) << run.result.err;
  const RunResult info = run_v10({"info", dir + "/unit.obj.v10"});
  EXPECT_EQ(info.exit_status, 1);
  EXPECT_NE(info.out.find("a dot of about 1 pixels"), std::string::npos) << info.out;
}

TEST(V10Convert, PointsAndLinesAloneAreRefusedInOneWording) {
  const std::string dir = make_temp_directory();
  write_file(dir + "/points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
  write_file(dir + "/lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n");
  for (const char* file : {"/points.obj", "/lines.obj"}) {
    const RunResult result = run_v10({"convert", dir + file, dir + "/out.v10"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(dir + file + ": it holds no faces: only points or lines"), std::string::npos)
        << result.err;
  }
}

// Lines of flat lettering below a fine sphere, as text modelled into a scene comes:
// 5x7 glyphs, three with holes, each cell cut into 2x2 squares of two triangles,
// every glyph a part of its own in the plane z = 1.2, facing +z.
constexpr double glyph_cell = 0.06;
const std::map<char, std::array<const char*, 7>>& glyph_font() {
  static const std::map<char, std::array<const char*, 7>> font = {
      {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'O', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
      {'A', {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'B', {"####.", "#..#.", "#..#.", "#####", "#...#", "#...#", "#####"}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
  };
  return font;
}

// The source's place of a glyph cell's corner: line, glyph, row and column, and a
// fraction of the cell across and down.
std::array<double, 2> glyph_place(size_t line, size_t glyph, int row, int column, double across, double down) {
  return {-1.0 + (double(glyph * 6 + column) + across) * glyph_cell,
          -1.3 - (double(line * 9 + row) + down) * glyph_cell};
}

Mesh lettering_below_sphere(const std::vector<std::string>& lines, bool with_sphere = true) {
  Mesh m = with_sphere ? fine_sphere(96, 48) : Mesh{};
  std::map<std::array<double, 2>, int> corner;
  auto at = [&](const std::array<double, 2>& place) {
    const auto [found, added] = corner.insert({place, static_cast<int>(m.points.size())});
    if (added) m.points.push_back({place[0], place[1], 1.2});
    return found->second;
  };
  for (size_t line = 0; line < lines.size(); ++line) {
    for (size_t g = 0; g < lines[line].size(); ++g) {
      const auto& rows = glyph_font().at(lines[line][g]);
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          if (rows[row][column] != '#') continue;
          for (int k = 0; k < 4; ++k) {
            const double x = (k & 1) / 2.0, y = (k >> 1) / 2.0;
            const int a = at(glyph_place(line, g, row, column, x, y + 0.5));
            const int b = at(glyph_place(line, g, row, column, x + 0.5, y + 0.5));
            const int c = at(glyph_place(line, g, row, column, x + 0.5, y));
            const int d = at(glyph_place(line, g, row, column, x, y));
            m.faces.push_back({a, b, c});
            m.faces.push_back({a, c, d});
          }
        }
      }
    }
  }
  return m;
}

// The faces in the frontmost plane that face the viewer (+y), and how many pieces
// they make, joined by shared corners.
struct Front {
  std::vector<std::vector<std::array<double, 2>>> faces;  // corners in x and z
  size_t pieces = 0;
};

Front front_plane(const Object& o) {
  int front = -32768;
  for (const auto& v : o.vertices) front = std::max(front, v[1]);
  Front result;
  std::vector<const std::vector<int>*> kept;
  for (const auto& f : o.faces) {
    if (!std::all_of(f.begin(), f.end(), [&](int c) { return o.vertices[c][1] == front; })) continue;
    std::vector<std::array<double, 2>> corners;
    double twice = 0;  // counter-clockwise seen from +y
    for (size_t k = 0; k < f.size(); ++k) {
      const auto& p = o.vertices[f[k]];
      const auto& q = o.vertices[f[(k + 1) % f.size()]];
      twice += double(p[2]) * q[0] - double(q[2]) * p[0];
      corners.push_back({double(p[0]), double(p[2])});
    }
    if (twice <= 0) continue;
    result.faces.push_back(corners);
    kept.push_back(&f);
  }
  std::map<std::array<int, 3>, size_t> face_at;
  std::vector<size_t> parent(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) parent[i] = i;
  auto root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t i = 0; i < kept.size(); ++i) {
    for (int c : *kept[i]) {
      const auto [found, added] = face_at.insert({o.vertices[c], i});
      if (!added) parent[root(i)] = root(found->second);
    }
  }
  for (size_t i = 0; i < kept.size(); ++i) result.pieces += root(i) == i;
  return result;
}

bool covered(const Front& front, double x, double z) {
  for (const auto& face : front.faces) {
    bool inside = false;
    for (size_t k = 0, j = face.size() - 1; k < face.size(); j = k++) {
      const auto &p = face[k], &q = face[j];
      if ((p[1] > z) != (q[1] > z) && x < (q[0] - p[0]) * (z - p[1]) / (q[1] - p[1]) + p[0]) inside = !inside;
    }
    if (inside) return true;
  }
  return false;
}

// Text beside a large part: area shares would starve each glyph into a box or a
// bar, so each keeps its outline and holes whole; when the store cannot hold them
// all, whole lines go rather than letters from words.
TEST(V10Convert, FlatLetteringKeepsEveryGlyphWholeOrWholeLinesGo) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t kept_lines;  // all, or those the store holds
    const char* says;
  };
  const std::vector<std::string> three = {"HOLABEL", "ABLEHOL", "BLOHEAL"};
  std::vector<std::string> eleven;
  for (size_t k = 0; k < 11; ++k) eleven.push_back(three[k % 3]);
  const std::vector<Case> cases = {
      {"three lines", three, 3, "over 22 parts"},
      {"eleven lines", eleven, 6, "dropped 5 lines of flat lettering (35 parts) for want of room"},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Mesh m = lettering_below_sphere(c.lines);
    const ConvertRun run = convert(dir, "lettering.obj", as_obj(m));
    ASSERT_EQ(run.result.exit_status, 0) << run.result.out << run.result.err;
    EXPECT_NE(run.result.out.find(c.says), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find("coarse"), std::string::npos) << run.result.out;
    const Front front = front_plane(run.object);
    EXPECT_EQ(front.pieces, 7 * c.kept_lines) << run.result.out;
    // Source to result: the sphere's top and left edge (x = -1) are the result's
    // top and its largest x (the source's right goes to -x). The scale comes from
    // the height, from the sphere's top to the last line kept, first found with the
    // scale the width gives: a line spans it, from x = -1 to its last glyph.
    int high_x = -32768, high_z = -32768;
    for (const auto& v : run.object.vertices) {
      high_x = std::max(high_x, v[0]);
      high_z = std::max(high_z, v[2]);
    }
    // Each line kept has every cell of every glyph as it was, inked or a hole, at
    // the middle of each of its four squares; a line dropped has none.
    struct Line {
      size_t right = 0, shown = 0;
    };
    auto check_lines = [&](double units) {
      std::vector<Line> result(c.lines.size());
      for (size_t line = 0; line < c.lines.size(); ++line) {
        for (size_t g = 0; g < c.lines[line].size(); ++g) {
          const auto& rows = glyph_font().at(c.lines[line][g]);
          for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
              for (int k = 0; k < 4; ++k) {
                const auto place = glyph_place(line, g, row, column, 0.25 + (k & 1) / 2.0, 0.25 + (k >> 1) / 2.0);
                const bool shows =
                    covered(front, high_x - (place[0] + 1.0) * units, high_z - (1.0 - place[1]) * units);
                result[line].right += shows == (rows[row][column] == '#');
                result[line].shown += shows;
              }
            }
          }
        }
      }
      return result;
    };
    std::vector<Line> lines = check_lines(extents(run.object)[0] / ((6 * 7 - 1) * glyph_cell));
    size_t last = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
      if (lines[line].shown > 0) last = line;
    }
    lines = check_lines(extents(run.object)[2] / (1.0 - glyph_place(last, 0, 6, 0, 0, 1)[1]));
    size_t lines_kept = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
      if (lines[line].shown == 0) continue;
      ++lines_kept;
      EXPECT_EQ(lines[line].right, c.lines[line].size() * 140) << "line " << line << ": glyphs filled in or cut short";
    }
    EXPECT_EQ(lines_kept, c.kept_lines);
    EXPECT_GE(run.object.faces.size(), 280u) << run.result.out;
    EXPECT_EQ(run_v10({"info", dir + "/lettering.obj.v10"}).exit_status, 0);
    const std::string first = read_file(dir + "/lettering.obj.v10");
    ASSERT_EQ(convert(dir, "lettering.obj", as_obj(m)).result.exit_status, 0);
    EXPECT_EQ(read_file(dir + "/lettering.obj.v10"), first);
  }

  // Lettering alone, laid on the ground, its top to the far side: it is tilted up
  // to face the viewer, every glyph whole, and it needs no more faces than that.
  Mesh laid = lettering_below_sphere(three, false);
  for (auto& p : laid.points) p = {p[0], 0, -p[1]};
  const ConvertRun run = convert(dir, "laid.obj", as_obj(laid));
  ASSERT_EQ(run.result.exit_status, 0) << run.result.err;
  for (const char* says : {"lies flat: tilted to face the viewer at the first frame",
                           "its flat parts are whole at their outlines"}) {
    EXPECT_NE(run.result.out.find(says), std::string::npos) << run.result.out;
  }
  EXPECT_EQ(front_plane(run.object).pieces, 21u) << run.result.out;
  EXPECT_EQ(run_v10({"info", dir + "/laid.obj.v10"}).exit_status, 0);
}

// Real meshes of many formats, from Debian's assimp-testmodels where it is installed.
TEST(V10Convert, RealMeshesComeOutWholeAndFillTheStore) {
  const std::string models = "/usr/share/assimp/models";
  if (!std::filesystem::exists(models + "/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb")) {
    GTEST_SKIP() << "assimp-testmodels is not installed (" << models << ")";
  }
  struct Case {
    const char* file;
    size_t faces;  // at least
    const char* says = "";  // a line the conversion must report
  };
  const std::vector<Case> cases = {
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 280}, {"IFC/AC14-FZK-Haus.ifc", 280},
      {"OBJ/spider.obj", 280}, {"FBX/spider.fbx", 280}, {"Collada/duck.dae", 280},
      {"BLEND/SuzanneSubdiv_252.blend", 280}, {"STL/Wuson.stl", 280}, {"OBJ/regr01.obj", 280},
      // Held under the faces by back faces, by holes too small to count, or by
      // polygons merged flatter than they are, until those were fixed.
      {"MS3D/jeep1.ms3d", 280}, {"AC/Wuson.acc", 280},
      // Decimated as one mesh, it fills the store with back faces on the open surfaces.
      {"Q3D/WusonOrange.q3o", 280, "of open surfaces back faces"}, {"XGL/Wuson.zgl", 280},
      {"Collada/Cinema4D.dae", 280}, {"BLEND/yxa_1.blend", 280}, {"HMP/terrain.hmp", 280},
      // Its nine labels are plates whose lettering is only a texture: they stay plates.
      {"glTF2/ClearCoat-glTF/ClearCoatTest.gltf", 280,
       "left out the pictures mapped onto 10 of its 27 meshes (colours, images, lettering)"},
      // All its triangles fit the vertices: kept, and merged only where they lie in one
      // plane, so nothing moves that needs no reducing.
      {"NFF/NFF/cylinder.nff", 100, "merged 1024 triangles into 113 polygons"},
      // A flat square of 2,048 triangles: more faces would show nothing more.
      {"HMP/formatDetection", 90, "of the 300 faces: its vertices are spent"},
  };
  const std::string dir = make_temp_directory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult result = run_v10({"convert", models + "/" + c.file, dir + "/out.v10"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Object o = parse(read_file(dir + "/out.v10"));
    EXPECT_GE(o.faces.size(), c.faces) << result.out;
    EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    const RunResult info = run_v10({"info", dir + "/out.v10"});
    EXPECT_EQ(info.exit_status, 0) << result.out << info.out;
  }
}

// A source is taken for what its first bytes show, whatever its name says.
TEST(V10Convert, ASourceIsTakenForWhatItIs) {
  const std::string dir = make_temp_directory();
  const std::string house = read_file(std::string(LORQUITH_SOURCE_DIR) + "/share/house.obj");
  write_file(dir + "/pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write_file(dir + "/zipped.zip", std::string("PK\x03\x04\x14\0\0\0", 8));
  write_file(dir + "/house.v10", house);
  const std::pair<const char*, const char*> refused[] = {
      {"pic.png", "v10: pic.png: it is a PNG picture, not a mesh\n"},
      {"zipped.zip", "v10: zipped.zip: it is a zip archive, not a mesh\n"},
  };
  for (const auto& [name, message] : refused) {
    const RunResult result = run_v10({"convert", name, "out.v10"}, dir);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, message);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.v10"));
  }
  // An OBJ mesh named as an object file is read as the mesh it is.
  const RunResult misnamed = run_v10({"convert", "house.v10", "out.v10"}, dir);
  EXPECT_EQ(misnamed.exit_status, 0) << misnamed.err;
  EXPECT_EQ(misnamed.out.substr(0, misnamed.out.find('\n')),
            "house.v10: read 7 faces with 30 corners at 10 distinct positions, from 1 mesh");
  std::filesystem::remove_all(dir);
}

}  // namespace

#endif
