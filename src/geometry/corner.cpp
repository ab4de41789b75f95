#include "geometry/corner.h"

#include "geometry/fixed.h"
#include "geometry/normals.h"

namespace {

// Keeps 256 * q inside 32 bits, so a corner lands less than 32768 pixels from the centre.
constexpr int64_t quotient_limit = (int64_t{1} << 23) - 1;

// The whole part of q * 256.0; exact, since q keeps 256 * q inside 32 bits.
int32_t pixels_from_centre(Fixed quotient) { return whole_part(fixed_mul(quotient, 16777216)); }

void store(FixedVector vector, Fixed& x, Fixed& y, Fixed& z) {
  x = vector.x;
  y = vector.y;
  z = vector.z;
}

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
// On a 386 a 64-bit division is a library call of some eighty instructions; idiv
// divides edx:eax by 32 bits in one, and within the limits of exactness the quotient
// (under 2^23 in size) fits eax, so it cannot fault.
bool divide_on_i386(Fixed numerator, Fixed divisor, Fixed& quotient) {
  const uint32_t n = numerator < 0 ? 0u - static_cast<uint32_t>(numerator) : static_cast<uint32_t>(numerator);
  const uint32_t d = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
  if (d == 0 || static_cast<uint64_t>(n) >= static_cast<uint64_t>(d) << 7) return false;
  const uint32_t low = static_cast<uint32_t>(numerator) << 16;
  const int32_t high = numerator >> 16;
  int32_t remainder;
  __asm__("idivl %[divisor]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [divisor] "rm"(divisor) : "cc");
  return true;
}
#endif

}  // namespace

// fixed_div for the perspective division, made total. Within the limits of
// exactness (D nonzero, |n| < 128 |D|) it is fixed_div to the bit. Beyond them
// the quotient saturates on the side its signs give; D = 0 counts as just in front
// of the centre (D below 0, as for every ordinary corner), and 0 / 0 is 0.
Fixed projection_quotient(Fixed numerator, Fixed divisor) {
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  Fixed exact;
  if (divide_on_i386(numerator, divisor, exact)) return exact;
#endif
  const int64_t scaled = static_cast<int64_t>(numerator) * 65536;
  int64_t quotient;
  if (divisor != 0) {
    quotient = scaled / divisor;
  } else if (numerator > 0) {
    quotient = -quotient_limit;
  } else if (numerator < 0) {
    quotient = quotient_limit;
  } else {
    quotient = 0;
  }
  if (quotient > quotient_limit) quotient = quotient_limit;
  if (quotient < -quotient_limit) quotient = -quotient_limit;
  return static_cast<Fixed>(quotient);
}

void project_vertex(Vertex& v) {
  const Fixed depth_sum = wrapping_add(v.rz, fixed_from_whole(view_z));
  const Fixed across = wrapping_add(v.rx, fixed_from_whole(view_x));
  const Fixed down = wrapping_add(v.ry, fixed_from_whole(view_y));
  v.sx = 160 + pixels_from_centre(projection_quotient(across, depth_sum));
  v.sy = 100 + pixels_from_centre(projection_quotient(down, depth_sum));
  v.depth = whole_part(depth_sum);
}

ScreenBox widened(ScreenBox box, const Vertex& v) {
  return {v.sy < box.top ? v.sy : box.top, v.sy > box.bottom ? v.sy : box.bottom, v.sx < box.left ? v.sx : box.left,
          v.sx > box.right ? v.sx : box.right};
}

// 80 + floor(d / 1024), unclamped: the ramp 16..143 holds every unit normal, and
// only rounding at the two ends reaches 15 or 144.
int32_t corner_shade(const Vertex& v) {
  const Fixed d = wrapping_add(
      wrapping_add(fixed_mul(v.rnx, light_x), fixed_mul(v.rny, light_y)), fixed_mul(v.rnz, light_z));
  return 80 + whole_part(fixed_mul(d, 4194304));
}

ScreenBox turn_and_project_corners(const Rotation& rotation, int32_t first, int32_t end, ScreenBox box) {
  for (int32_t i = first; i < end; ++i) {
    Vertex& v = vertices[i];
    store(rotate_vector(rotation, {v.x, v.y, v.z}), v.rx, v.ry, v.rz);
    project_vertex(v);
    box = widened(box, v);
  }
  return box;
}

void turn_corner_normals(const Rotation& rotation, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    Vertex& v = vertices[i];
    store(rotate_vector(rotation, {v.nx, v.ny, v.nz}), v.rnx, v.rny, v.rnz);
  }
}

void shade_corners(int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) vertices[i].shade = corner_shade(vertices[i]);
}
