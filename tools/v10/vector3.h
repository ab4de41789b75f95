// Vectors of three doubles and the few operations the mesh code shares.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>

using Point = std::array<double, 3>;

inline Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Point plus(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Point times(const Point& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double length(const Point& a) { return std::sqrt(dot(a, a)); }
inline Point unit(const Point& a) {
  const double l = length(a);
  return l > 0 ? times(a, 1 / l) : Point{0, 0, 0};
}

// The normal of a polygon over all its corners (Newell's sum), twice its area long;
// corner_at(k) gives the position of corner k of `count`.
template <typename CornerAt>
Point newell_normal(size_t count, const CornerAt& corner_at) {
  Point n{0, 0, 0};
  for (size_t k = 0; k < count; ++k) {
    const Point a = corner_at(k);
    const Point b = corner_at((k + 1) % count);
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}
