/*
 * Turns the corner normals and computes the corner shades four vertices at a time in 128-bit
 * lanes, matching the plain code bit for bit. Each pass loads four vertices, regroups them into
 * one vector per coordinate, does the fixed-point arithmetic and scatters the results back into
 * the vertices. The corners left over after the last whole block go to turn_corner_normals and
 * shade_corners. Shading reads the turned normals, so a separate shading pass has to follow the
 * turning pass.
 */
#include "geometry/corners_sse2.h"

#include "geometry/processor_form.h"

#if defined(LORQUITH_SSE2_FORM)
#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "geometry/corner.h"
#include "geometry/vertex_vectors.h"
#include "geometry/normals.h"
#include "scene/scene.h"

#define LANES_INLINE __attribute__((always_inline)) inline

namespace {

// fixed_mul of four lanes by one factor (the same in every lane): each lane's
// 64-bit product, rounded, bits 16..47 kept.
LANES_INLINE __m128i fixed_mul_4(__m128i a, __m128i factor) {
#if defined(__wasm_simd128__)
  // WebAssembly multiplies signed lanes to 64 bits itself.
  const v128_t half = wasm_i64x2_splat(0x8000);
  // A logical shift serves signed products here, because the sign bits it loses lie above bit 47
  // and the shuffle drops them.
  const v128_t low = wasm_u64x2_shr(wasm_i64x2_add(wasm_i64x2_extmul_low_i32x4(a, factor), half), 16);
  const v128_t high = wasm_u64x2_shr(wasm_i64x2_add(wasm_i64x2_extmul_high_i32x4(a, factor), half), 16);
  return wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
#else
  // SSE2 multiplies unsigned: the signed product is the unsigned one less 2^32
  // times (a < 0 ? factor : 0) + (factor < 0 ? a : 0), which moves bits 16..47
  // down by that sum times 2^16.
  const __m128i half = _mm_set1_epi64x(0x8000);
  const __m128i low_halves = _mm_set1_epi64x(0xFFFFFFFF);
  // The multiply reads only lanes 0 and 2; lanes 1 and 3 are shifted down for the next one. The
  // factor needs no shift, being the same in every lane.
  const __m128i even = _mm_add_epi64(_mm_mul_epu32(a, factor), half);
  const __m128i odd = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), factor), half);
  const __m128i unsigned_bits =
      _mm_or_si128(_mm_and_si128(_mm_srli_epi64(even, 16), low_halves), _mm_andnot_si128(low_halves, _mm_slli_epi64(odd, 16)));
  // For a = -65536 and factor = 32768 the unsigned bits are 0x7FFF8000; the correction 0x8000,
  // shifted up 16, leaves 0xFFFF8000, which is -32768, or -1.0 times 0.5.
  const __m128i correction = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), factor),
                                           _mm_and_si128(_mm_srai_epi32(factor, 31), a));
  return _mm_sub_epi32(unsigned_bits, _mm_slli_epi32(correction, 16));
#endif
}

// Reads 16 bytes, one field more than the three wanted, so a Vertex must extend that far past
// offset. The load is unaligned because offset need not be a multiple of 16.
LANES_INLINE __m128i four_fields(const Vertex& v, size_t offset) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(&v) + offset));
}

struct Lanes {
  __m128i x, y, z;
};

// The vectors at offset of four vertices, one lane per vertex.
LANES_INLINE Lanes load_4(const Vertex* v, size_t offset) {
  const __m128i a = four_fields(v[0], offset), b = four_fields(v[1], offset);
  const __m128i c = four_fields(v[2], offset), d = four_fields(v[3], offset);
  // Pairs the lanes as ax bx ay by and cx dx cy dy, so that joining the low halves gives ax bx cx
  // dx. The fourth field ends in the upper half of the zw pairs and is dropped.
  const __m128i xy_ab = _mm_unpacklo_epi32(a, b), xy_cd = _mm_unpacklo_epi32(c, d);
  const __m128i zw_ab = _mm_unpackhi_epi32(a, b), zw_cd = _mm_unpackhi_epi32(c, d);
  return {_mm_unpacklo_epi64(xy_ab, xy_cd), _mm_unpackhi_epi64(xy_ab, xy_cd), _mm_unpacklo_epi64(zw_ab, zw_cd)};
}

// One vertex's x, y, z, with the field after them as it stands.
LANES_INLINE void store_one(Vertex& v, size_t offset, __m128i xyz) {
  const __m128i three_fields = _mm_setr_epi32(-1, -1, -1, 0);
  __m128i* target = reinterpret_cast<__m128i*>(reinterpret_cast<char*>(&v) + offset);
  const __m128i kept = _mm_andnot_si128(three_fields, _mm_loadu_si128(target));
  _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(three_fields, xyz), kept));
}

LANES_INLINE void store_4(Vertex* v, size_t offset, Lanes out) {
  // z is doubled only to fill the fourth lane: vertex 0 becomes x0 y0 z0 z0, and store_one masks
  // the last one off.
  const __m128i xy_low = _mm_unpacklo_epi32(out.x, out.y), zz_low = _mm_unpacklo_epi32(out.z, out.z);
  const __m128i xy_high = _mm_unpackhi_epi32(out.x, out.y), zz_high = _mm_unpackhi_epi32(out.z, out.z);
  store_one(v[0], offset, _mm_unpacklo_epi64(xy_low, zz_low));
  store_one(v[1], offset, _mm_unpackhi_epi64(xy_low, zz_low));
  store_one(v[2], offset, _mm_unpacklo_epi64(xy_high, zz_high));
  store_one(v[3], offset, _mm_unpackhi_epi64(xy_high, zz_high));
}

struct TurnLanes {
  __m128i c1, s1, c2, s2, c3, s3;
};

TurnLanes turn_lanes(const Rotation& r) {
  return {_mm_set1_epi32(r.c1), _mm_set1_epi32(r.s1), _mm_set1_epi32(r.c2),
          _mm_set1_epi32(r.s2), _mm_set1_epi32(r.c3), _mm_set1_epi32(r.s3)};
}

// rotate_vector, step for step, on four corners.
LANES_INLINE Lanes turn_4(const TurnLanes& t, Lanes in) {
  // Lane additions wrap like wrapping_add. Every product is rounded before it is summed, so
  // merging or reordering the multiplications would change low bits.
  const __m128i y1 = _mm_add_epi32(fixed_mul_4(in.y, t.s1), fixed_mul_4(in.z, t.c1));
  const __m128i z1 = _mm_sub_epi32(fixed_mul_4(in.y, t.c1), fixed_mul_4(in.z, t.s1));
  const __m128i x2 = _mm_sub_epi32(fixed_mul_4(in.x, t.c2), fixed_mul_4(z1, t.s2));
  const __m128i z2 = _mm_add_epi32(fixed_mul_4(in.x, t.s2), fixed_mul_4(z1, t.c2));
  const __m128i x3 = _mm_sub_epi32(fixed_mul_4(x2, t.c3), fixed_mul_4(y1, t.s3));
  const __m128i y3 = _mm_add_epi32(fixed_mul_4(x2, t.s3), fixed_mul_4(y1, t.c3));
  return {x3, y3, z2};
}

struct LightLanes {
  __m128i x, y, z, scale, ramp_middle;
};

LightLanes light_lanes() {
  // The scale is 64.0 in 16.16, so a light sum of -0.5 (-32768) gives -32 and a shade of 48. The
  // last shift floors: a sum of -1 gives 79, not 80.
  return {_mm_set1_epi32(light_x), _mm_set1_epi32(light_y), _mm_set1_epi32(light_z), _mm_set1_epi32(4194304),
          _mm_set1_epi32(80)};
}

// corner_shade's sum and scale on four turned normals.
LANES_INLINE void store_shades_4(Vertex* v, const LightLanes& l, Lanes n) {
  const __m128i d = _mm_add_epi32(_mm_add_epi32(fixed_mul_4(n.x, l.x), fixed_mul_4(n.y, l.y)), fixed_mul_4(n.z, l.z));
  alignas(16) int32_t shades[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(shades),
                  _mm_add_epi32(l.ramp_middle, _mm_srai_epi32(fixed_mul_4(d, l.scale), 16)));
  for (int32_t k = 0; k < 4; ++k) v[k].shade = shades[k];
}

// The corners that fill whole blocks of four; the plain code takes the rest.
int32_t in_whole_blocks() { return vertex_count - vertex_count % 4; }

}  // namespace

void rotate_normals_sse2(const Rotation& rotation) {
  // With 10 vertices this is 8: the loop runs at 0 and 4, and the plain code finishes corners 8
  // and 9. Below four vertices the loop does not run at all.
  const int32_t whole_steps = in_whole_blocks();
  const TurnLanes t = turn_lanes(rotation);
  for (int32_t i = 0; i < whole_steps; i += 4) {
    Vertex* v = vertices + i;
    store_4(v, vertex_vectors::turned_normals, turn_4(t, load_4(v, vertex_vectors::normals)));
  }
  turn_corner_normals(rotation, whole_steps, vertex_count);
}

void shade_vertices_sse2() {
  const int32_t whole_steps = in_whole_blocks();
  const LightLanes l = light_lanes();
  for (int32_t i = 0; i < whole_steps; i += 4) {
    store_shades_4(vertices + i, l, load_4(vertices + i, vertex_vectors::turned_normals));
  }
  shade_corners(whole_steps, vertex_count);
}

// Each block's shades from its turned normals while they are still in registers.
void rotate_normals_and_shade_sse2(const Rotation& rotation) {
  const int32_t whole_steps = in_whole_blocks();
  const TurnLanes t = turn_lanes(rotation);
  const LightLanes l = light_lanes();
  for (int32_t i = 0; i < whole_steps; i += 4) {
    Vertex* v = vertices + i;
    const Lanes turned = turn_4(t, load_4(v, vertex_vectors::normals));
    store_4(v, vertex_vectors::turned_normals, turned);
    store_shades_4(v, l, turned);
  }
  // The leftover corners need their normals turned before shade_corners reads them.
  turn_corner_normals(rotation, whole_steps, vertex_count);
  shade_corners(whole_steps, vertex_count);
}

#endif
