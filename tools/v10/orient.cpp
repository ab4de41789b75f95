// Source axes into the viewer's frame.
#include "orient.h"

#include <cmath>

// "-Y" gives axis 1 and sign -1; setting bit 0x20 folds capitals to small letters. On failure axis
// is untouched, but sign may already have changed.
bool parse_axis(const std::string& text, int& axis, int& sign) {
  std::string rest = text;
  sign = 1;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    sign = rest[0] == '-' ? -1 : 1;
    rest = rest.substr(1);
  }
  if (rest.size() != 1) return false;
  const char c = static_cast<char>(rest[0] | 0x20);
  if (c < 'x' || c > 'z') return false;
  axis = c - 'x';
  return true;
}

std::string axis_name(int axis, int sign) { return std::string(sign < 0 ? "-" : "+") + char('x' + axis); }

// With z up the front is -y, otherwise +z, so front never lies along up.
void default_front(SourceAxes& axes) {
  axes.front = axes.up == 2 ? 1 : 2;
  axes.front_sign = axes.up == 2 ? -1 : 1;
  axes.front_known = false;
}

// Up and front must be different axes, or right becomes zero and flattens x. The negated right
// makes this a pure rotation, so face winding survives: with up +z and front -y, (x, y, z) becomes
// (-x, -y, z).
void turn_to_viewer(const SourceAxes& axes, std::vector<Point>& points) {
  Point up{0, 0, 0}, front{0, 0, 0};
  up[axes.up] = axes.up_sign;
  front[axes.front] = axes.front_sign;
  const Point right = cross(up, front);
  for (auto& p : points) p = {-dot(p, right), dot(p, front), dot(p, up)};
}

void turn_about_up(double degrees, std::vector<Point>& points) {
  const double a = degrees * 3.141592653589793 / 180;
  const double c = std::cos(a), s = std::sin(a);
  for (auto& p : points) p = {p[0] * c - p[1] * s, p[0] * s + p[1] * c, p[2]};
}

// Each normal's x and y parts weigh the area seen from the side and the front. Side 120 against
// front 100 exceeds 115 and turns by 90; side 110 does not.
double largest_outline_turn(const std::vector<Point>& points, const std::vector<Polygon>& polygons) {
  double front = 0, side = 0;
  for (const auto& polygon : polygons) {
    const Point n = newell_normal(polygon.size(), [&](size_t k) { return points[polygon[k]]; });
    front += std::fabs(n[1]);
    side += std::fabs(n[0]);
  }
  return side > 1.15 * front ? 90 : 0;
}
