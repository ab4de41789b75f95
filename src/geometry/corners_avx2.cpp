#include "geometry/corners_avx2.h"

#include "geometry/processor_form.h"

#if defined(LORQUITH_AVX2_FORM)
#include <immintrin.h>

#include "geometry/corner.h"
#include "geometry/normals.h"
#include "geometry/vertex_vectors.h"
#include "scene/scene.h"

namespace {

using namespace vertex_vectors;

// fixed_mul of eight lanes by one factor: the 64-bit products of the even and
// of the odd lanes, rounded, each keeping bits 16..47 in its own lane.
__attribute__((target("avx2"), always_inline)) inline __m256i fixed_mul_8(__m256i a, __m256i factor) {
  const __m256i half = _mm256_set1_epi64x(0x8000);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(a, factor), half);
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), factor), half);
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

// A vertex's three fields of a vector and the one after them, as 16 bytes.
__attribute__((target("avx2"), always_inline)) inline __m128i four_fields(const Vertex& v, size_t offset) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(&v) + offset));
}

struct Lanes {
  __m256i x, y, z;
};

// The vectors at offset of eight vertices, turned into one lane per vertex.
__attribute__((target("avx2"), always_inline)) inline Lanes load_8(const Vertex* v, size_t offset) {
  const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[0], offset)), four_fields(v[4], offset), 1);
  const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[1], offset)), four_fields(v[5], offset), 1);
  const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[2], offset)), four_fields(v[6], offset), 1);
  const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[3], offset)), four_fields(v[7], offset), 1);
  const __m256i xy_ab = _mm256_unpacklo_epi32(a, b), xy_cd = _mm256_unpacklo_epi32(c, d);
  const __m256i zw_ab = _mm256_unpackhi_epi32(a, b), zw_cd = _mm256_unpackhi_epi32(c, d);
  return {_mm256_unpacklo_epi64(xy_ab, xy_cd), _mm256_unpackhi_epi64(xy_ab, xy_cd), _mm256_unpacklo_epi64(zw_ab, zw_cd)};
}

// One vertex's x, y, z from its lane (0..3 of the low or high half), with the
// field after them as it stands.
__attribute__((target("avx2"), always_inline)) inline void store_one(Vertex& v, size_t offset, __m128i xyz) {
  __m128i* target = reinterpret_cast<__m128i*>(reinterpret_cast<char*>(&v) + offset);
  _mm_storeu_si128(target, _mm_blend_epi32(xyz, _mm_loadu_si128(target), 0x8));
}

__attribute__((target("avx2"), always_inline)) inline void store_8(Vertex* v, size_t offset, Lanes out) {
  const __m256i xy_low = _mm256_unpacklo_epi32(out.x, out.y), zz_low = _mm256_unpacklo_epi32(out.z, out.z);
  const __m256i xy_high = _mm256_unpackhi_epi32(out.x, out.y), zz_high = _mm256_unpackhi_epi32(out.z, out.z);
  const __m256i first = _mm256_unpacklo_epi64(xy_low, zz_low), second = _mm256_unpackhi_epi64(xy_low, zz_low);
  const __m256i third = _mm256_unpacklo_epi64(xy_high, zz_high), fourth = _mm256_unpackhi_epi64(xy_high, zz_high);
  store_one(v[0], offset, _mm256_castsi256_si128(first));
  store_one(v[1], offset, _mm256_castsi256_si128(second));
  store_one(v[2], offset, _mm256_castsi256_si128(third));
  store_one(v[3], offset, _mm256_castsi256_si128(fourth));
  store_one(v[4], offset, _mm256_extracti128_si256(first, 1));
  store_one(v[5], offset, _mm256_extracti128_si256(second, 1));
  store_one(v[6], offset, _mm256_extracti128_si256(third, 1));
  store_one(v[7], offset, _mm256_extracti128_si256(fourth, 1));
}

// The rotation's sines and cosines, one in every lane.
struct TurnLanes {
  __m256i c1, s1, c2, s2, c3, s3;
};

__attribute__((target("avx2"), always_inline)) inline TurnLanes turn_lanes(const Rotation& r) {
  return {_mm256_set1_epi32(r.c1), _mm256_set1_epi32(r.s1), _mm256_set1_epi32(r.c2),
          _mm256_set1_epi32(r.s2), _mm256_set1_epi32(r.c3), _mm256_set1_epi32(r.s3)};
}

// rotate_vector, step for step, on eight corners.
__attribute__((target("avx2"), always_inline)) inline Lanes turn_8(const TurnLanes& t, Lanes in) {
  const __m256i y1 = _mm256_add_epi32(fixed_mul_8(in.y, t.s1), fixed_mul_8(in.z, t.c1));
  const __m256i z1 = _mm256_sub_epi32(fixed_mul_8(in.y, t.c1), fixed_mul_8(in.z, t.s1));
  const __m256i x2 = _mm256_sub_epi32(fixed_mul_8(in.x, t.c2), fixed_mul_8(z1, t.s2));
  const __m256i z2 = _mm256_add_epi32(fixed_mul_8(in.x, t.s2), fixed_mul_8(z1, t.c2));
  const __m256i x3 = _mm256_sub_epi32(fixed_mul_8(x2, t.c3), fixed_mul_8(y1, t.s3));
  const __m256i y3 = _mm256_add_epi32(fixed_mul_8(x2, t.s3), fixed_mul_8(y1, t.c3));
  return {x3, y3, z2};
}

// turn_8 for positions in whole units (no fraction bits in any lane), as the
// object files give them: fixed_mul of a whole A (A << 16) by b is exactly the
// low 32 bits of A * b, so the six products of a whole coordinate are single
// 32-bit multiplies; the rest as turn_8. Other blocks go through turn_8.
__attribute__((target("avx2"), always_inline)) inline Lanes turn_whole_units_8(const TurnLanes& t, Lanes in) {
  const __m256i fractions = _mm256_or_si256(_mm256_or_si256(in.x, in.y), in.z);
  if (!_mm256_testz_si256(fractions, _mm256_set1_epi32(0xFFFF))) return turn_8(t, in);
  const __m256i x = _mm256_srai_epi32(in.x, 16), y = _mm256_srai_epi32(in.y, 16), z = _mm256_srai_epi32(in.z, 16);
  const __m256i y1 = _mm256_add_epi32(_mm256_mullo_epi32(y, t.s1), _mm256_mullo_epi32(z, t.c1));
  const __m256i z1 = _mm256_sub_epi32(_mm256_mullo_epi32(y, t.c1), _mm256_mullo_epi32(z, t.s1));
  const __m256i x2 = _mm256_sub_epi32(_mm256_mullo_epi32(x, t.c2), fixed_mul_8(z1, t.s2));
  const __m256i z2 = _mm256_add_epi32(_mm256_mullo_epi32(x, t.s2), fixed_mul_8(z1, t.c2));
  const __m256i x3 = _mm256_sub_epi32(fixed_mul_8(x2, t.c3), fixed_mul_8(y1, t.s3));
  const __m256i y3 = _mm256_add_epi32(fixed_mul_8(x2, t.s3), fixed_mul_8(y1, t.c3));
  return {x3, y3, z2};
}

// The projection of eight turned corners, exactly project_vertex's, without a
// division: for a divisor of magnitude d = m >> s, m with its top bit set, y is
// 2^61 / m to within 2^-28 of itself (Newton's steps from a straight line; every
// m was checked), so for |n| < 128 d the estimate (|n| * y) >> (45 - s) of
// floor(|n| * 65536 / d) is off by one at most, which the remainder settles.
// Corners beyond that (D = 0, or quotients that saturate) go one by one.

// m, s for eight magnitudes (s the leading zeros; a zero magnitude gives any m).
template <int step>
__attribute__((target("avx2"), always_inline)) inline void normalise_step(__m256i& m, __m256i& s) {
  const __m256i short_by_step = _mm256_cmpeq_epi32(_mm256_srli_epi32(m, 32 - step), _mm256_setzero_si256());
  m = _mm256_blendv_epi8(m, _mm256_slli_epi32(m, step), short_by_step);
  s = _mm256_add_epi32(s, _mm256_and_si256(short_by_step, _mm256_set1_epi32(step)));
}

// y = 2^61 / m in four 64-bit lanes, m in each lane's low half; y < 2^30.
__attribute__((target("avx2"), always_inline)) inline __m256i reciprocal_4(__m256i m) {
  // 48/17 - 32/17 a, the best straight line for 1 / a on [1/2, 1): within 1/17.
  __m256i y = _mm256_sub_epi64(_mm256_set1_epi64x(1515870810),
                               _mm256_srli_epi64(_mm256_mul_epu32(m, _mm256_set1_epi64x(1010580540)), 32));
  const __m256i one = _mm256_set1_epi64x(int64_t{1} << 32);
  for (int32_t k = 0; k < 3; ++k) {
    // e = 1 - a y, in 32 fraction bits, small enough for a signed 32-bit product.
    const __m256i e = _mm256_sub_epi64(one, _mm256_srli_epi64(_mm256_mul_epu32(m, y), 29));
    y = _mm256_add_epi64(y, _mm256_srli_epi64(_mm256_mul_epi32(y, e), 32));
  }
  return _mm256_and_si256(y, _mm256_set1_epi64x(0xFFFFFFFF));
}

__attribute__((target("avx2"))) uint32_t reciprocal_of_one(uint32_t m) {
  return static_cast<uint32_t>(_mm256_extract_epi64(reciprocal_4(_mm256_set1_epi64x(m)), 0));
}

struct Reciprocals {
  __m256i even_y, odd_y, even_shift, odd_shift;
};

__attribute__((target("avx2"), always_inline)) inline Reciprocals reciprocals_8(__m256i magnitudes) {
  __m256i m = magnitudes;
  __m256i s = _mm256_setzero_si256();
  normalise_step<16>(m, s);
  normalise_step<8>(m, s);
  normalise_step<4>(m, s);
  normalise_step<2>(m, s);
  normalise_step<1>(m, s);
  const __m256i low_half = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i shift = _mm256_sub_epi32(_mm256_set1_epi32(45), s);
  return {reciprocal_4(_mm256_and_si256(m, low_half)), reciprocal_4(_mm256_srli_epi64(m, 32)),
          _mm256_and_si256(shift, low_half), _mm256_srli_epi64(shift, 32)};
}

// floor(|n| * 65536 / d) in four 64-bit lanes, |n| and d in each lane's low half.
__attribute__((target("avx2"), always_inline)) inline __m256i quotients_4(__m256i n, __m256i d, __m256i y,
                                                                          __m256i shift) {
  const __m256i low_half = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i n64 = _mm256_and_si256(n, low_half);
  const __m256i d64 = _mm256_and_si256(d, low_half);
  const __m256i estimate = _mm256_srlv_epi64(_mm256_mul_epu32(n64, y), shift);
  const __m256i remainder = _mm256_sub_epi64(_mm256_slli_epi64(n64, 16), _mm256_mul_epu32(estimate, d64));
  // One less below 0, one more from d up: all-ones masks, -1 each, on estimate + 1.
  const __m256i over = _mm256_cmpgt_epi64(_mm256_setzero_si256(), remainder);
  const __m256i not_short = _mm256_cmpgt_epi64(d64, remainder);
  return _mm256_add_epi64(_mm256_add_epi64(estimate, _mm256_set1_epi64x(1)), _mm256_add_epi64(over, not_short));
}

// Lanes where |n| < 128 d: the quotient needs no saturation (and d is not zero).
__attribute__((target("avx2"), always_inline)) inline __m256i within_limits_4(__m256i n, __m256i d) {
  const __m256i low_half = _mm256_set1_epi64x(0xFFFFFFFF);
  return _mm256_cmpgt_epi64(_mm256_slli_epi64(_mm256_and_si256(d, low_half), 7), _mm256_and_si256(n, low_half));
}

// Pixels from the centre for eight numerators over the same divisors: the
// truncated quotient's floor over 256, as pixels_from_centre gives it.
__attribute__((target("avx2"), always_inline)) inline __m256i pixels_8(__m256i n, __m256i divisors, __m256i magnitudes,
                                                                       const Reciprocals& r, __m256i& in_limits) {
  const __m256i size = _mm256_abs_epi32(n);
  const __m256i odd_size = _mm256_srli_epi64(size, 32);
  const __m256i odd_magnitudes = _mm256_srli_epi64(magnitudes, 32);
  const __m256i even = quotients_4(size, magnitudes, r.even_y, r.even_shift);
  const __m256i odd = quotients_4(odd_size, odd_magnitudes, r.odd_y, r.odd_shift);
  const __m256i even_ok = within_limits_4(size, magnitudes);
  const __m256i odd_ok = within_limits_4(odd_size, odd_magnitudes);
  in_limits = _mm256_and_si256(in_limits, _mm256_blend_epi32(even_ok, _mm256_slli_epi64(odd_ok, 32), 0xAA));
  const __m256i quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  const __m256i negative = _mm256_srai_epi32(_mm256_xor_si256(n, divisors), 31);
  return _mm256_srai_epi32(_mm256_sub_epi32(_mm256_xor_si256(quotient, negative), negative), 8);
}

struct CornerBox {
  __m256i top, bottom, left, right;
};

__attribute__((target("avx2"), always_inline)) inline void widen_8(CornerBox& box, __m256i columns, __m256i rows) {
  box = {_mm256_min_epi32(box.top, rows), _mm256_max_epi32(box.bottom, rows), _mm256_min_epi32(box.left, columns),
         _mm256_max_epi32(box.right, columns)};
}

__attribute__((target("avx2"), always_inline)) inline int32_t lowest_lane(__m256i v) {
  __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
  return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xB1)));
}

__attribute__((target("avx2"), always_inline)) inline int32_t highest_lane(__m256i v) {
  __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4E));
  return _mm_cvtsi128_si32(_mm_max_epi32(m, _mm_shuffle_epi32(m, 0xB1)));
}

// The turn, the reciprocals and the quotients run as three passes over the
// blocks, so fewer dependent steps of one block wait at once; these arrays hand
// each corner's sums and reciprocals from one pass to the next.
alignas(32) int32_t across_of[max_vertices];
alignas(32) int32_t down_of[max_vertices];
alignas(32) int32_t depth_sum_of[max_vertices];
alignas(32) Reciprocals reciprocals_of[max_vertices / 8];

__attribute__((target("avx2"), always_inline)) inline __m256i load_lanes(const void* from) {
  return _mm256_load_si256(static_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) void turn_whole_blocks(const Rotation& rotation, int32_t whole_steps) {
  const TurnLanes t = turn_lanes(rotation);
  const __m256i offset_x = _mm256_set1_epi32(fixed_from_whole(view_x));
  const __m256i offset_y = _mm256_set1_epi32(fixed_from_whole(view_y));
  const __m256i offset_z = _mm256_set1_epi32(fixed_from_whole(view_z));
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    const Lanes turned = turn_whole_units_8(t, load_8(v, positions));
    store_8(v, turned_positions, turned);
    _mm256_store_si256(reinterpret_cast<__m256i*>(across_of + i), _mm256_add_epi32(turned.x, offset_x));
    _mm256_store_si256(reinterpret_cast<__m256i*>(down_of + i), _mm256_add_epi32(turned.y, offset_y));
    _mm256_store_si256(reinterpret_cast<__m256i*>(depth_sum_of + i), _mm256_add_epi32(turned.z, offset_z));
  }
}

__attribute__((target("avx2"))) void find_reciprocals(int32_t whole_steps) {
  for (int32_t i = 0; i < whole_steps; i += 8) {
    reciprocals_of[i / 8] = reciprocals_8(_mm256_abs_epi32(load_lanes(depth_sum_of + i)));
  }
}

__attribute__((target("avx2"))) ScreenBox project_whole_blocks(int32_t whole_steps) {
  const __m256i centre_x = _mm256_set1_epi32(160);
  const __m256i centre_y = _mm256_set1_epi32(100);
  CornerBox box = {_mm256_set1_epi32(200), _mm256_setzero_si256(), _mm256_set1_epi32(320), _mm256_setzero_si256()};
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    const __m256i depth_sum = load_lanes(depth_sum_of + i);
    const __m256i magnitudes = _mm256_abs_epi32(depth_sum);
    const Reciprocals& r = reciprocals_of[i / 8];
    __m256i in_limits = _mm256_set1_epi32(-1);
    Lanes screen = {
        _mm256_add_epi32(centre_x, pixels_8(load_lanes(across_of + i), depth_sum, magnitudes, r, in_limits)),
        _mm256_add_epi32(centre_y, pixels_8(load_lanes(down_of + i), depth_sum, magnitudes, r, in_limits)),
        _mm256_srai_epi32(depth_sum, 16)};
    store_8(v, projected, screen);
    const int32_t lanes_in_limits = _mm256_movemask_ps(_mm256_castsi256_ps(in_limits));
    if (lanes_in_limits != 0xFF) {
      for (int32_t k = 0; k < 8; ++k) {
        if ((lanes_in_limits >> k & 1) == 0) project_vertex(v[k]);
      }
      screen.x = _mm256_set_epi32(v[7].sx, v[6].sx, v[5].sx, v[4].sx, v[3].sx, v[2].sx, v[1].sx, v[0].sx);
      screen.y = _mm256_set_epi32(v[7].sy, v[6].sy, v[5].sy, v[4].sy, v[3].sy, v[2].sy, v[1].sy, v[0].sy);
    }
    widen_8(box, screen.x, screen.y);
  }
  return {lowest_lane(box.top), highest_lane(box.bottom), lowest_lane(box.left), highest_lane(box.right)};
}

// corner_shade's sum and scale on eight turned normals.
struct LightLanes {
  __m256i x, y, z, scale, ramp_middle;
};

__attribute__((target("avx2"), always_inline)) inline LightLanes light_lanes() {
  return {_mm256_set1_epi32(light_x), _mm256_set1_epi32(light_y), _mm256_set1_epi32(light_z),
          _mm256_set1_epi32(4194304), _mm256_set1_epi32(80)};
}

__attribute__((target("avx2"), always_inline)) inline void store_shades_8(Vertex* v, const LightLanes& l, Lanes n) {
  const __m256i d =
      _mm256_add_epi32(_mm256_add_epi32(fixed_mul_8(n.x, l.x), fixed_mul_8(n.y, l.y)), fixed_mul_8(n.z, l.z));
  alignas(32) int32_t shades[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(shades),
                     _mm256_add_epi32(l.ramp_middle, _mm256_srai_epi32(fixed_mul_8(d, l.scale), 16)));
  for (int32_t k = 0; k < 8; ++k) v[k].shade = shades[k];
}

__attribute__((target("avx2"))) void shade_whole_blocks(int32_t whole_steps) {
  const LightLanes l = light_lanes();
  for (int32_t i = 0; i < whole_steps; i += 8) store_shades_8(vertices + i, l, load_8(vertices + i, turned_normals));
}

__attribute__((target("avx2"))) void turn_normals_of_whole_blocks(const Rotation& r, int32_t whole_steps) {
  const TurnLanes t = turn_lanes(r);
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    store_8(v, turned_normals, turn_8(t, load_8(v, normals)));
  }
}

// Both passes in one: each block's shades from its turned normals while they
// are still in registers, so every vertex is read and written once.
__attribute__((target("avx2"))) void turn_normals_and_shade_whole_blocks(const Rotation& r, int32_t whole_steps) {
  const TurnLanes t = turn_lanes(r);
  const LightLanes l = light_lanes();
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    const Lanes turned = turn_8(t, load_8(v, normals));
    store_8(v, turned_normals, turned);
    store_shades_8(v, l, turned);
  }
}

// The corners that fill whole blocks of eight; the plain code takes the rest.
int32_t in_whole_blocks() { return vertex_count - vertex_count % 8; }

}  // namespace

ScreenBox turn_and_project_avx2(const Rotation& rotation) {
  const int32_t whole_steps = in_whole_blocks();
  turn_whole_blocks(rotation, whole_steps);
  find_reciprocals(whole_steps);
  return turn_and_project_corners(rotation, whole_steps, vertex_count, project_whole_blocks(whole_steps));
}

void rotate_normals_avx2(const Rotation& rotation) {
  const int32_t whole_steps = in_whole_blocks();
  turn_normals_of_whole_blocks(rotation, whole_steps);
  turn_corner_normals(rotation, whole_steps, vertex_count);
}

void shade_vertices_avx2() {
  const int32_t whole_steps = in_whole_blocks();
  shade_whole_blocks(whole_steps);
  shade_corners(whole_steps, vertex_count);
}

void rotate_normals_and_shade_avx2(const Rotation& rotation) {
  const int32_t whole_steps = in_whole_blocks();
  turn_normals_and_shade_whole_blocks(rotation, whole_steps);
  turn_corner_normals(rotation, whole_steps, vertex_count);
  shade_corners(whole_steps, vertex_count);
}

uint32_t projection_reciprocal(uint32_t m) {
  if (!quick_form_available(QuickForm::avx2)) return 0;
  return reciprocal_of_one(m);
}

#else

uint32_t projection_reciprocal(uint32_t) { return 0; }

#endif
