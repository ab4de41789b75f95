#include "geometry/corners_avx512.h"

#include "geometry/avx512_code.h"
#include "geometry/processor_form.h"

#if defined(LORQUITH_AVX512_FORM)
#include <cstddef>

#include "geometry/corner.h"
#include "geometry/corners_avx2.h"
#include "geometry/normals.h"
#include "geometry/vertex_vectors.h"
#include "scene/scene.h"

namespace {

using namespace vertex_vectors;

static_assert(sizeof(Vertex) == 64, "a vertex is one 512-bit vector: the stores below place lanes by it");

constexpr int32_t lanes = 16;

// fixed_mul of sixteen lanes by one factor: the 64-bit products of the even and
// of the odd lanes, rounded, each keeping bits 16..47 in its own lane.
AVX512_INLINE __m512i fixed_mul_16(__m512i a, __m512i factor) {
  const __m512i half = _mm512_set1_epi64(0x8000);
  const __m512i even = _mm512_add_epi64(_mm512_mul_epi32(a, factor), half);
  const __m512i odd = _mm512_add_epi64(_mm512_mul_epi32(_mm512_srli_epi64(a, 32), factor), half);
  return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 16), _mm512_slli_epi64(odd, 16));
}

struct Lanes {
  __m512i x, y, z;
};

// Four vertices' three fields at offset and the one after them, one vertex a
// 128-bit quarter.
AVX512_INLINE __m512i four_vertices(const Vertex* v, size_t offset) {
  auto at = [&](int32_t k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(v + k) + offset));
  };
  const __m512i low = _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(at(0)), at(1), 1));
  return _mm512_inserti64x4(low, _mm256_inserti128_si256(_mm256_castsi128_si256(at(2)), at(3), 1), 1);
}

// The vectors at offset of sixteen vertices, turned into one lane per vertex.
AVX512_INLINE Lanes load_16(const Vertex* v, size_t offset) {
  const __m512i a = four_vertices(v, offset), b = four_vertices(v + 4, offset);
  const __m512i c = four_vertices(v + 8, offset), d = four_vertices(v + 12, offset);
  // Field f of vertex k of a pair sits at 4 k + f (the second vector's from 16).
  const __m512i firsts = _mm512_set_epi32(29, 25, 21, 17, 13, 9, 5, 1, 28, 24, 20, 16, 12, 8, 4, 0);
  const __m512i thirds = _mm512_set_epi32(31, 27, 23, 19, 15, 11, 7, 3, 30, 26, 22, 18, 14, 10, 6, 2);
  const __m512i xy_ab = _mm512_permutex2var_epi32(a, firsts, b), xy_cd = _mm512_permutex2var_epi32(c, firsts, d);
  const __m512i zw_ab = _mm512_permutex2var_epi32(a, thirds, b), zw_cd = _mm512_permutex2var_epi32(c, thirds, d);
  const __m512i low_halves = _mm512_set_epi32(23, 22, 21, 20, 19, 18, 17, 16, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i high_halves = _mm512_set_epi32(31, 30, 29, 28, 27, 26, 25, 24, 15, 14, 13, 12, 11, 10, 9, 8);
  return {_mm512_permutex2var_epi32(xy_ab, low_halves, xy_cd), _mm512_permutex2var_epi32(xy_ab, high_halves, xy_cd),
          _mm512_permutex2var_epi32(zw_ab, low_halves, zw_cd)};
}

// Sixteen vertices' x, y, z from their lanes into the three fields at offset,
// the fields around them untouched: each quarter of the interleaved vectors
// holds one vertex's x, y, z, written by a masked store placed so that the
// quarter lands on its vertex.
AVX512_INLINE void store_16(Vertex* v, size_t offset, Lanes out) {
  const __m512i xy_low = _mm512_unpacklo_epi32(out.x, out.y), zz_low = _mm512_unpacklo_epi32(out.z, out.z);
  const __m512i xy_high = _mm512_unpackhi_epi32(out.x, out.y), zz_high = _mm512_unpackhi_epi32(out.z, out.z);
  // Quarter q of each holds vertex 4 q + 0, 1, 2, 3 in that order.
  const __m512i of[4] = {_mm512_unpacklo_epi64(xy_low, zz_low), _mm512_unpackhi_epi64(xy_low, zz_low),
                         _mm512_unpacklo_epi64(xy_high, zz_high), _mm512_unpackhi_epi64(xy_high, zz_high)};
  char* base = reinterpret_cast<char*>(v) + offset;
  for (int32_t q = 0; q < 4; ++q) {
    for (int32_t k = 0; k < 4; ++k) {
      // Lane 4 q of the vector lands at vertex 4 q + k's field.
      void* at = base + (4 * q + k) * static_cast<int32_t>(sizeof(Vertex)) - 16 * q;
      _mm512_mask_storeu_epi32(at, static_cast<__mmask16>(0x7u << (4 * q)), of[k]);
    }
  }
}

// The rotation's sines and cosines, one in every lane.
struct TurnLanes {
  __m512i c1, s1, c2, s2, c3, s3;
};

AVX512_INLINE TurnLanes turn_lanes(const Rotation& r) {
  return {_mm512_set1_epi32(r.c1), _mm512_set1_epi32(r.s1), _mm512_set1_epi32(r.c2),
          _mm512_set1_epi32(r.s2), _mm512_set1_epi32(r.c3), _mm512_set1_epi32(r.s3)};
}

// rotate_vector, step for step, on sixteen corners.
AVX512_INLINE Lanes turn_16(const TurnLanes& t, Lanes in) {
  const __m512i y1 = _mm512_add_epi32(fixed_mul_16(in.y, t.s1), fixed_mul_16(in.z, t.c1));
  const __m512i z1 = _mm512_sub_epi32(fixed_mul_16(in.y, t.c1), fixed_mul_16(in.z, t.s1));
  const __m512i x2 = _mm512_sub_epi32(fixed_mul_16(in.x, t.c2), fixed_mul_16(z1, t.s2));
  const __m512i z2 = _mm512_add_epi32(fixed_mul_16(in.x, t.s2), fixed_mul_16(z1, t.c2));
  const __m512i x3 = _mm512_sub_epi32(fixed_mul_16(x2, t.c3), fixed_mul_16(y1, t.s3));
  const __m512i y3 = _mm512_add_epi32(fixed_mul_16(x2, t.s3), fixed_mul_16(y1, t.c3));
  return {x3, y3, z2};
}

// turn_16 for positions in whole units, as turn_whole_units_8 in
// corners_avx2.cpp: fixed_mul of a whole A (A << 16) by b is the low 32 bits of
// A * b, so the six products of a whole coordinate are single 32-bit multiplies.
AVX512_INLINE Lanes turn_whole_units_16(const TurnLanes& t, Lanes in) {
  const __m512i fractions = _mm512_or_si512(_mm512_or_si512(in.x, in.y), in.z);
  if (_mm512_test_epi32_mask(fractions, _mm512_set1_epi32(0xFFFF)) != 0) return turn_16(t, in);
  const __m512i x = _mm512_srai_epi32(in.x, 16), y = _mm512_srai_epi32(in.y, 16), z = _mm512_srai_epi32(in.z, 16);
  const __m512i y1 = _mm512_add_epi32(_mm512_mullo_epi32(y, t.s1), _mm512_mullo_epi32(z, t.c1));
  const __m512i z1 = _mm512_sub_epi32(_mm512_mullo_epi32(y, t.c1), _mm512_mullo_epi32(z, t.s1));
  const __m512i x2 = _mm512_sub_epi32(_mm512_mullo_epi32(x, t.c2), fixed_mul_16(z1, t.s2));
  const __m512i z2 = _mm512_add_epi32(_mm512_mullo_epi32(x, t.s2), fixed_mul_16(z1, t.c2));
  const __m512i x3 = _mm512_sub_epi32(fixed_mul_16(x2, t.c3), fixed_mul_16(y1, t.s3));
  const __m512i y3 = _mm512_add_epi32(fixed_mul_16(x2, t.s3), fixed_mul_16(y1, t.c3));
  return {x3, y3, z2};
}

// The projection as in corners_avx2.cpp, sixteen corners a step: for a divisor
// of magnitude d = m >> s, m with its top bit set (s from the leading zeros in
// one step), y = 2^61 / m within 2^-28 by the same Newton steps in 64-bit lanes,
// then (|n| * y) >> (45 - s), settled by the remainder. Corners beyond the
// exact range (D = 0, or quotients that saturate) go one by one.

// y = 2^61 / m in eight 64-bit lanes, m in each lane's low half: the same
// arithmetic as reciprocal_4 in corners_avx2.cpp, lane for lane.
AVX512_INLINE __m512i reciprocal_8(__m512i m) {
  __m512i y = _mm512_sub_epi64(_mm512_set1_epi64(1515870810),
                               _mm512_srli_epi64(_mm512_mul_epu32(m, _mm512_set1_epi64(1010580540)), 32));
  const __m512i one = _mm512_set1_epi64(int64_t{1} << 32);
  for (int32_t k = 0; k < 3; ++k) {
    const __m512i e = _mm512_sub_epi64(one, _mm512_srli_epi64(_mm512_mul_epu32(m, y), 29));
    y = _mm512_add_epi64(y, _mm512_srli_epi64(_mm512_mul_epi32(y, e), 32));
  }
  return _mm512_and_si512(y, _mm512_set1_epi64(0xFFFFFFFF));
}

AVX512_CODE uint32_t reciprocal_of_one(uint32_t m) {
  return static_cast<uint32_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(reciprocal_8(_mm512_set1_epi64(m)))));
}

struct Reciprocals {
  __m512i even_y, odd_y, even_shift, odd_shift;
};

// A zero magnitude gives m = 0 and a shift of 13; its lanes are redone one by one.
AVX512_INLINE Reciprocals reciprocals_16(__m512i magnitudes) {
  const __m512i s = _mm512_lzcnt_epi32(magnitudes);
  const __m512i m = _mm512_sllv_epi32(magnitudes, s);
  const __m512i low_half = _mm512_set1_epi64(0xFFFFFFFF);
  const __m512i shift = _mm512_sub_epi32(_mm512_set1_epi32(45), s);
  return {reciprocal_8(_mm512_and_si512(m, low_half)), reciprocal_8(_mm512_srli_epi64(m, 32)),
          _mm512_and_si512(shift, low_half), _mm512_srli_epi64(shift, 32)};
}

// floor(|n| * 65536 / d) in eight 64-bit lanes, |n| and d in each lane's low half.
AVX512_INLINE __m512i quotients_8(__m512i n, __m512i d, __m512i y, __m512i shift) {
  const __m512i low_half = _mm512_set1_epi64(0xFFFFFFFF);
  const __m512i n64 = _mm512_and_si512(n, low_half);
  const __m512i d64 = _mm512_and_si512(d, low_half);
  const __m512i estimate = _mm512_srlv_epi64(_mm512_mul_epu32(n64, y), shift);
  const __m512i remainder = _mm512_sub_epi64(_mm512_slli_epi64(n64, 16), _mm512_mul_epu32(estimate, d64));
  // estimate + 1, less one below 0 and one more below d.
  const __m512i one = _mm512_set1_epi64(1);
  __m512i q = _mm512_add_epi64(estimate, one);
  q = _mm512_mask_sub_epi64(q, _mm512_cmplt_epi64_mask(remainder, _mm512_setzero_si512()), q, one);
  return _mm512_mask_sub_epi64(q, _mm512_cmplt_epi64_mask(remainder, d64), q, one);
}

// Pixels from the centre for sixteen numerators over the same divisors: the
// truncated quotient's floor over 256, as pixels_from_centre gives it. The lanes
// where |n| < 128 d (so floor(|n| / 128) < d: no saturation, d not zero) stay
// in in_limits.
AVX512_INLINE __m512i pixels_16(__m512i n, __m512i divisors, __m512i magnitudes, const Reciprocals& r,
                                __mmask16& in_limits) {
  const __m512i size = _mm512_abs_epi32(n);
  in_limits &= _mm512_cmplt_epu32_mask(_mm512_srli_epi32(size, 7), magnitudes);
  const __m512i even = quotients_8(size, magnitudes, r.even_y, r.even_shift);
  const __m512i odd = quotients_8(_mm512_srli_epi64(size, 32), _mm512_srli_epi64(magnitudes, 32), r.odd_y, r.odd_shift);
  const __m512i quotient = _mm512_mask_blend_epi32(0xAAAA, even, _mm512_slli_epi64(odd, 32));
  const __m512i negative = _mm512_srai_epi32(_mm512_xor_si512(n, divisors), 31);
  return _mm512_srai_epi32(_mm512_sub_epi32(_mm512_xor_si512(quotient, negative), negative), 8);
}

// The blocks of sixteen a pass covers: every whole block, then, where corners
// are left, one more block ending at the last corner, which takes some corners
// a second time. Each pass works each corner out from inputs it does not
// write, so a corner taken twice comes out the same.
int32_t blocks() { return (vertex_count + lanes - 1) / lanes; }
int32_t block_start(int32_t block) {
  const int32_t start = block * lanes;
  return start + lanes <= vertex_count ? start : vertex_count - lanes;
}

// The turn, the reciprocals and the quotients run as three passes over the
// blocks, as in corners_avx2.cpp; these arrays hand each corner's sums and each
// block's reciprocals from one pass to the next.
alignas(64) int32_t across_of[max_vertices];
alignas(64) int32_t down_of[max_vertices];
alignas(64) int32_t depth_sum_of[max_vertices];
alignas(64) Reciprocals reciprocals_of[(max_vertices + lanes - 1) / lanes];

AVX512_INLINE __m512i load_lanes(const int32_t* from) { return _mm512_loadu_si512(from); }

AVX512_CODE void turn_blocks(const Rotation& rotation) {
  const TurnLanes t = turn_lanes(rotation);
  const __m512i offset_x = _mm512_set1_epi32(fixed_from_whole(view_x));
  const __m512i offset_y = _mm512_set1_epi32(fixed_from_whole(view_y));
  const __m512i offset_z = _mm512_set1_epi32(fixed_from_whole(view_z));
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    const int32_t i = block_start(b);
    Vertex* v = vertices + i;
    const Lanes turned = turn_whole_units_16(t, load_16(v, positions));
    store_16(v, turned_positions, turned);
    _mm512_storeu_si512(across_of + i, _mm512_add_epi32(turned.x, offset_x));
    _mm512_storeu_si512(down_of + i, _mm512_add_epi32(turned.y, offset_y));
    _mm512_storeu_si512(depth_sum_of + i, _mm512_add_epi32(turned.z, offset_z));
  }
}

AVX512_CODE void find_reciprocals() {
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    reciprocals_of[b] = reciprocals_16(_mm512_abs_epi32(load_lanes(depth_sum_of + block_start(b))));
  }
}

AVX512_CODE ScreenBox project_blocks() {
  const __m512i centre_x = _mm512_set1_epi32(160);
  const __m512i centre_y = _mm512_set1_epi32(100);
  __m512i top = _mm512_set1_epi32(200), bottom = _mm512_setzero_si512();
  __m512i left = _mm512_set1_epi32(320), right = _mm512_setzero_si512();
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    const int32_t i = block_start(b);
    Vertex* v = vertices + i;
    const __m512i depth_sum = load_lanes(depth_sum_of + i);
    const __m512i magnitudes = _mm512_abs_epi32(depth_sum);
    const Reciprocals& r = reciprocals_of[b];
    __mmask16 in_limits = 0xFFFF;
    Lanes screen = {_mm512_add_epi32(centre_x, pixels_16(load_lanes(across_of + i), depth_sum, magnitudes, r, in_limits)),
                    _mm512_add_epi32(centre_y, pixels_16(load_lanes(down_of + i), depth_sum, magnitudes, r, in_limits)),
                    _mm512_srai_epi32(depth_sum, 16)};
    store_16(v, projected, screen);
    if (in_limits != 0xFFFF) {
      alignas(64) int32_t columns[lanes], rows[lanes];
      for (int32_t k = 0; k < lanes; ++k) {
        if ((in_limits >> k & 1) == 0) project_vertex(v[k]);
        columns[k] = v[k].sx;
        rows[k] = v[k].sy;
      }
      screen.x = _mm512_load_si512(columns);
      screen.y = _mm512_load_si512(rows);
    }
    top = _mm512_min_epi32(top, screen.y);
    bottom = _mm512_max_epi32(bottom, screen.y);
    left = _mm512_min_epi32(left, screen.x);
    right = _mm512_max_epi32(right, screen.x);
  }
  return {_mm512_reduce_min_epi32(top), _mm512_reduce_max_epi32(bottom), _mm512_reduce_min_epi32(left),
          _mm512_reduce_max_epi32(right)};
}

// corner_shade's sum and scale on sixteen turned normals.
struct LightLanes {
  __m512i x, y, z, scale, ramp_middle;
};

AVX512_INLINE LightLanes light_lanes() {
  return {_mm512_set1_epi32(light_x), _mm512_set1_epi32(light_y), _mm512_set1_epi32(light_z),
          _mm512_set1_epi32(4194304), _mm512_set1_epi32(80)};
}

AVX512_INLINE void store_shades_16(Vertex* v, const LightLanes& l, Lanes n) {
  const __m512i d =
      _mm512_add_epi32(_mm512_add_epi32(fixed_mul_16(n.x, l.x), fixed_mul_16(n.y, l.y)), fixed_mul_16(n.z, l.z));
  alignas(64) int32_t shades[lanes];
  _mm512_store_si512(shades, _mm512_add_epi32(l.ramp_middle, _mm512_srai_epi32(fixed_mul_16(d, l.scale), 16)));
  for (int32_t k = 0; k < lanes; ++k) v[k].shade = shades[k];
}

AVX512_CODE void shade_blocks() {
  const LightLanes l = light_lanes();
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    Vertex* v = vertices + block_start(b);
    store_shades_16(v, l, load_16(v, turned_normals));
  }
}

AVX512_CODE void turn_normals_of_blocks(const Rotation& r) {
  const TurnLanes t = turn_lanes(r);
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    Vertex* v = vertices + block_start(b);
    store_16(v, turned_normals, turn_16(t, load_16(v, normals)));
  }
}

// Both passes in one: each block's shades from its turned normals while they
// are still in registers.
AVX512_CODE void turn_normals_and_shade_blocks(const Rotation& r) {
  const TurnLanes t = turn_lanes(r);
  const LightLanes l = light_lanes();
  const int32_t count = blocks();
  for (int32_t b = 0; b < count; ++b) {
    Vertex* v = vertices + block_start(b);
    const Lanes turned = turn_16(t, load_16(v, normals));
    store_16(v, turned_normals, turned);
    store_shades_16(v, l, turned);
  }
}

// Fewer corners than a block: the AVX2 passes take them.
bool under_one_block() { return vertex_count < lanes; }

}  // namespace

ScreenBox turn_and_project_avx512(const Rotation& rotation) {
  if (under_one_block()) return turn_and_project_avx2(rotation);
  turn_blocks(rotation);
  find_reciprocals();
  return project_blocks();
}

void rotate_normals_avx512(const Rotation& rotation) {
  if (under_one_block()) return rotate_normals_avx2(rotation);
  turn_normals_of_blocks(rotation);
}

void shade_vertices_avx512() {
  if (under_one_block()) return shade_vertices_avx2();
  shade_blocks();
}

void rotate_normals_and_shade_avx512(const Rotation& rotation) {
  if (under_one_block()) return rotate_normals_and_shade_avx2(rotation);
  turn_normals_and_shade_blocks(rotation);
}

uint32_t projection_reciprocal_avx512(uint32_t m) {
  if (!quick_form_available(QuickForm::avx512)) return 0;
  return reciprocal_of_one(m);
}

#else

uint32_t projection_reciprocal_avx512(uint32_t) { return 0; }

#endif
