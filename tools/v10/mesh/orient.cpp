// Source axes into the viewer's frame.
#include "orient.h"

#include <algorithm>
#include <cmath>

bool parse_axis(const std::string& text, int& axis, int& sign) {
  std::string rest = text;
  sign = 1;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    sign = rest[0] == '-' ? -1 : 1;
    rest = rest.substr(1);
  }
  // By now sign may have been written although the text is refused; axis is set only on success.
  if (rest.size() != 1) return false;
  // Setting this bit folds capitals: 'Y' (0x59) becomes 'y' (0x79).
  const char c = static_cast<char>(rest[0] | 0x20);
  if (c < 'x' || c > 'z') return false;
  axis = c - 'x';
  return true;
}

std::string axis_name(int axis, int sign) { return std::string(sign < 0 ? "-" : "+") + char('x' + axis); }

void default_front(SourceAxes& axes) {
  axes.front = axes.up == 2 ? 1 : 2;
  axes.front_sign = axes.up == 2 ? -1 : 1;
  axes.front_known = false;
}

void turn_to_viewer(const SourceAxes& axes, std::vector<Point>& points) {
  Point up{0, 0, 0}, front{0, 0, 0};
  up[axes.up] = axes.up_sign;
  front[axes.front] = axes.front_sign;
  // Up and front must lie on different axes, or this is zero and every x collapses. With y up and
  // z to the front, right is +x, and (1, 2, 3) becomes (-1, 3, 2).
  const Point right = cross(up, front);
  for (auto& p : points) p = {-dot(p, right), dot(p, front), dot(p, up)};
}

void turn_about_up(double degrees, std::vector<Point>& points) {
  const double a = degrees * 3.141592653589793 / 180;
  const double c = std::cos(a), s = std::sin(a);
  for (auto& p : points) p = {p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2]};
}

double largest_outline_turn(const std::vector<Point>& points, const std::vector<Polygon>& polygons) {
  double front = 0, side = 0;
  for (const auto& polygon : polygons) {
    const Point n = newell_normal(polygon.size(), [&](size_t k) { return points[polygon[k]]; });
    front += std::fabs(n[1]);
    side += std::fabs(n[0]);
  }
  // Only the ratio counts, so the sums need no scaling to true areas. The margin keeps near ties
  // unturned: side 110 against front 100 stays, 120 turns.
  return side > 1.15 * front ? 90 : 0;
}

bool lies_flat(const std::vector<Point>& points) {
  if (points.empty()) return false;
  Point low = points[0], high = points[0];
  for (const auto& p : points) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  const Point size = minus(high, low);
  const double largest = std::max(size[0], size[1]);
  // A sheet 100 by 40 and 0.5 thick passes; a strip 100 by 4 fails, being narrower than 5.
  return largest > 0 && size[2] <= 0.01 * largest && std::min(size[0], size[1]) >= 0.05 * largest;
}

void tilt_to_viewer(std::vector<Point>& points, const std::vector<Polygon>& polygons) {
  double up = 0;
  for (const auto& polygon : polygons) up += newell_normal(polygon.size(), [&](size_t k) { return points[polygon[k]]; })[2];
  // An exact balance of up and down counts as up. Either sign gives a pure rotation, (x, z, -y) or
  // (x, -z, y), so the faces keep their winding.
  const double s = up >= 0 ? 1 : -1;
  for (auto& p : points) p = {p[0], s * p[2], -s * p[1]};
}
