// The likeness v10 convert ranks its candidates by: the result seen at its own size, as
// the likeness benchmark places it (area centroid, RMS radius over the surface).
#include <gtest/gtest.h>

#include <vector>

#include "mesh/simplify.h"

namespace {

// A box's twelve triangles from its eight corners, listed corner by corner as
// likeness_of takes a source.
std::vector<Point> box_triangles(const std::vector<Point>& corners) {
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::vector<Point> triangles;
  for (const auto& f : faces) {
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) triangles.push_back(corners[static_cast<size_t>(k)]);
  }
  return triangles;
}

std::vector<Point> box(double x0, double y0, double z0, double x1, double y1, double z1) {
  std::vector<Point> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({i & 4 ? x1 : x0, i & 2 ? y1 : y0, i & 1 ? z1 : z0});
  return corners;
}

// The triangles as a candidate's points and polygons.
struct Candidate {
  std::vector<Point> points;
  std::vector<Polygon> polygons;
};

Candidate as_candidate(const std::vector<Point>& triangles) {
  Candidate c;
  c.points = triangles;
  for (uint32_t t = 0; t + 2 < triangles.size(); t += 3) c.polygons.push_back({t, t + 1, t + 2});
  return c;
}

double mean_of(const std::vector<Point>& source, const std::vector<Point>& result) {
  const Candidate c = as_candidate(result);
  return likeness_of(source, c.points, c.polygons, 1).mean;
}

TEST(ConvertLikeness, AResultIsMeasuredAtItsOwnSize) {
  const std::vector<Point> source = box_triangles(box(0, 0, 0, 1, 2, 3));
  struct Case {
    const char* what;
    std::vector<Point> result;
    double most, least;
  };
  const Case cases[] = {
      {"the source itself", source, 1e-9, 0},
      // Grown by 5 % about a corner: the same shape shown at its own size.
      {"grown about a corner", box_triangles(box(0, 0, 0, 1.05, 2.1, 3.15)), 1e-6, 0},
      {"moved along its length", box_triangles(box(0, 0, 0.2, 1, 2, 3.2)), 1e-6, 0},
      // Its top lowered by a tenth: no placement or scale makes it the source.
      {"lower by a tenth", box_triangles(box(0, 0, 0, 1, 2, 2.9)), 1, 1e-3},
  };
  for (const Case& c : cases) {
    const double mean = mean_of(source, c.result);
    EXPECT_LE(mean, c.most) << c.what;
    EXPECT_GE(mean, c.least) << c.what;
  }
}

// A result grown a little (the source's look at its own size) is closer than one that
// lies on most of the source but out of its shape, though as the two lie, unscaled,
// every face of the grown one is off the source and only one of the other's.
TEST(ConvertLikeness, TheResultOfTheSourcesShapeIsRankedCloser) {
  const std::vector<Point> source = box_triangles(box(0, 0, 0, 1, 2, 3));
  const std::vector<Point> grown = box_triangles(box(0, 0, 0, 1.05, 2.1, 3.15));
  const std::vector<Point> bent = box_triangles(box(0, 0, 0, 1, 2, 2.9));
  EXPECT_LT(mean_of(source, grown), mean_of(source, bent));
}

}  // namespace
