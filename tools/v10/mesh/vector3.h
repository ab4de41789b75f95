// Vectors of three doubles and the few operations the mesh code shares.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Mixes the bits of three 64-bit values into one hash (splitmix64 steps).
inline size_t mix_hash(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t h = 0x9e3779b97f4a7c15u;
  for (uint64_t v : {a, b, c}) {
    h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebu;
    h ^= h >> 31;
  }
  return static_cast<size_t>(h);
}

// Hashes a point by its coordinates' bits, -0 as 0, so equal points hash alike.
struct PointHash {
  size_t operator()(const Point& p) const {
    uint64_t bits[3];
    for (int k = 0; k < 3; ++k) {
      const double c = p[k] + 0.0;
      std::memcpy(&bits[k], &c, sizeof c);
    }
    return mix_hash(bits[0], bits[1], bits[2]);
  }
};
