/*
 * Turns the positions or normals of the shared vertices array and works out corner shades, eight
 * vertices a step with AVX2 where the processor has it and one by one otherwise. A vector step
 * gathers one field group from eight vertices into one register per coordinate, does the
 * fixed-point arithmetic there and scatters the results back. Vertices left over after the last
 * whole eight go through the scalar routines. Turned vectors go to their own fields, so the source
 * vectors stay as they were. Shading reads the turned normals, so these must be up to date first;
 * the combined pass does both in that order.
 */
#include "geometry/corners_by_8.h"

#include <cstddef>

#include "geometry/normals.h"
#include "geometry/shading.h"
#include "scene/scene.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(LORQUITH_PORTABLE_ONLY)
// The AVX2 code needs the per-function target attribute and __builtin_cpu_supports of GCC and
// Clang, so other compilers and processors get only the scalar loops. The attribute lets these
// functions use AVX2 while the rest of the file is built for the baseline processor.
#define LORQUITH_AVX2_CORNERS 1
#include <immintrin.h>
#endif

namespace {

using Field = int32_t Vertex::*;

// Three fields of a vertex that hold a vector, side by side, and where they start.
struct Fields {
  // The scalar path goes through these member pointers and the vector path through offset, so both
  // must name the same place or the two paths would work on different fields.
  Field x, y, z;
  size_t offset;
};

constexpr Fields positions = {&Vertex::x, &Vertex::y, &Vertex::z, offsetof(Vertex, x)};
constexpr Fields turned_positions = {&Vertex::rx, &Vertex::ry, &Vertex::rz, offsetof(Vertex, rx)};
constexpr Fields normals = {&Vertex::nx, &Vertex::ny, &Vertex::nz, offsetof(Vertex, nx)};
constexpr Fields turned_normals = {&Vertex::rnx, &Vertex::rny, &Vertex::rnz, offsetof(Vertex, rnx)};

// The vector code moves each vector with the field after it as 16 bytes.
static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + 4 && offsetof(Vertex, z) == offsetof(Vertex, x) + 8);
static_assert(offsetof(Vertex, ry) == offsetof(Vertex, rx) + 4 && offsetof(Vertex, rz) == offsetof(Vertex, rx) + 8);
static_assert(offsetof(Vertex, ny) == offsetof(Vertex, nx) + 4 && offsetof(Vertex, nz) == offsetof(Vertex, nx) + 8);
static_assert(offsetof(Vertex, rny) == offsetof(Vertex, rnx) + 4 && offsetof(Vertex, rnz) == offsetof(Vertex, rnx) + 8);
// A 16-byte access that starts at rnx must end inside its own vertex; on the last vertex of an
// array it would otherwise run past the end.
static_assert(offsetof(Vertex, rnx) + 16 <= sizeof(Vertex));

void rotate_one(const Rotation& rotation, Vertex& v, Fields from, Fields to) {
  const FixedVector turned = rotate_vector(rotation, {v.*from.x, v.*from.y, v.*from.z});
  v.*to.x = turned.x;
  v.*to.y = turned.y;
  v.*to.z = turned.z;
}

#if defined(LORQUITH_AVX2_CORNERS)

// fixed_mul of eight lanes by one factor: the 64-bit products of the even and
// of the odd lanes, rounded, each keeping bits 16..47 in its own lane.
__attribute__((target("avx2"), always_inline)) inline __m256i fixed_mul_8(__m256i a, __m256i factor) {
  const __m256i half = _mm256_set1_epi64x(0x8000);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(a, factor), half);
  // _mm256_mul_epi32 reads only the low half of each 64-bit lane, so the odd lanes are shifted
  // down first; factor needs no shift as its lanes are all equal.
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), factor), half);
  // The logical right shift does no harm to negative products, since the blend keeps only the low
  // 32 bits of each even result. For example 1.5 by 0.5 is 0x18000 * 0x8000 = 0xC0000000, which
  // comes out as 0xC000, or 0.75.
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
  // The unpacks below work within each 128-bit half, so vertex k is paired with vertex k + 4: that
  // leaves lanes 0..3 and 4..7 in vertex order.
  const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[0], offset)), four_fields(v[4], offset), 1);
  const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[1], offset)), four_fields(v[5], offset), 1);
  const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[2], offset)), four_fields(v[6], offset), 1);
  const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(four_fields(v[3], offset)), four_fields(v[7], offset), 1);
  // Low half: xy_ab is x0 x1 y0 y1 and xy_cd is x2 x3 y2 y3, so their low 64-bit parts join to x0
  // x1 x2 x3 and their high parts to y0 y1 y2 y3. The fourth field ends up in the high parts of zw
  // and is dropped.
  const __m256i xy_ab = _mm256_unpacklo_epi32(a, b), xy_cd = _mm256_unpacklo_epi32(c, d);
  const __m256i zw_ab = _mm256_unpackhi_epi32(a, b), zw_cd = _mm256_unpackhi_epi32(c, d);
  return {_mm256_unpacklo_epi64(xy_ab, xy_cd), _mm256_unpackhi_epi64(xy_ab, xy_cd), _mm256_unpacklo_epi64(zw_ab, zw_cd)};
}

// One vertex's x, y, z from its lane (0..3 of the low or high half), with the
// field after them as it stands.
__attribute__((target("avx2"), always_inline)) inline void store_one(Vertex& v, size_t offset, __m128i xyz) {
  __m128i* target = reinterpret_cast<__m128i*>(reinterpret_cast<char*>(&v) + offset);
  // Mask 0x8 takes the fourth lane from memory, so the neighbouring field is written back with the
  // value just read.
  _mm_storeu_si128(target, _mm_blend_epi32(xyz, _mm_loadu_si128(target), 0x8));
}

// Undoes load_8's transposition. In the low half first becomes x0 y0 z0 z0 and in the high half x4
// y4 z4 z4; the doubled z only fills the lane that store_one replaces.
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
  // Each product is rounded on its own before the sum; adding the 64-bit products first and
  // rounding once could change the lowest bit of a result.
  const __m256i y1 = _mm256_add_epi32(fixed_mul_8(in.y, t.s1), fixed_mul_8(in.z, t.c1));
  const __m256i z1 = _mm256_sub_epi32(fixed_mul_8(in.y, t.c1), fixed_mul_8(in.z, t.s1));
  const __m256i x2 = _mm256_sub_epi32(fixed_mul_8(in.x, t.c2), fixed_mul_8(z1, t.s2));
  const __m256i z2 = _mm256_add_epi32(fixed_mul_8(in.x, t.s2), fixed_mul_8(z1, t.c2));
  const __m256i x3 = _mm256_sub_epi32(fixed_mul_8(x2, t.c3), fixed_mul_8(y1, t.s3));
  const __m256i y3 = _mm256_add_epi32(fixed_mul_8(x2, t.s3), fixed_mul_8(y1, t.c3));
  // The third turn mixes only x2 and y1, so z2 is already the final z.
  return {x3, y3, z2};
}

__attribute__((target("avx2"))) void rotate_all_avx2(const Rotation& r, Fields from, Fields to) {
  const TurnLanes t = turn_lanes(r);
  // With 21 vertices this is 16: two vector steps, then vertices 16..20 one by one. Below 8
  // vertices it is 0 and the scalar loop does them all.
  const int32_t whole_steps = vertex_count - vertex_count % 8;
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    store_8(v, to.offset, turn_8(t, load_8(v, from.offset)));
  }
  for (int32_t i = whole_steps; i < vertex_count; ++i) rotate_one(r, vertices[i], from, to);
}

// corner_shade's sum and scale on eight turned normals.
struct LightLanes {
  __m256i x, y, z, scale, ramp_middle;
};

__attribute__((target("avx2"), always_inline)) inline LightLanes light_lanes() {
  return {_mm256_set1_epi32(light_x), _mm256_set1_epi32(light_y), _mm256_set1_epi32(light_z),
          _mm256_set1_epi32(4194304), _mm256_set1_epi32(80)};
}

// The scale 4194304 is 64 in 16.16 fixed point, so a shade is 80 plus the floor of 64 d. A sum of
// 0.5 (0x8000) gives 80 + 32 = 112, and -0.5 gives 48; the arithmetic shift rounds down, so a sum
// just below zero gives 79.
__attribute__((target("avx2"), always_inline)) inline void store_shades_8(Vertex* v, const LightLanes& l, Lanes n) {
  const __m256i d =
      _mm256_add_epi32(_mm256_add_epi32(fixed_mul_8(n.x, l.x), fixed_mul_8(n.y, l.y)), fixed_mul_8(n.z, l.z));
  // _mm256_store_si256 requires a 32-byte aligned address. The shades pass through this array
  // because they belong to eight separate vertices.
  alignas(32) int32_t shades[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(shades),
                     _mm256_add_epi32(l.ramp_middle, _mm256_srai_epi32(fixed_mul_8(d, l.scale), 16)));
  for (int32_t k = 0; k < 8; ++k) v[k].shade = shades[k];
}

__attribute__((target("avx2"))) void shade_all_avx2() {
  const LightLanes l = light_lanes();
  const int32_t whole_steps = vertex_count - vertex_count % 8;
  for (int32_t i = 0; i < whole_steps; i += 8) {
    store_shades_8(vertices + i, l, load_8(vertices + i, turned_normals.offset));
  }
  for (int32_t i = whole_steps; i < vertex_count; ++i) vertices[i].shade = corner_shade(vertices[i]);
}

// Both passes in one: each block's shades from its turned normals while they
// are still in registers, so every vertex is read and written once.
__attribute__((target("avx2"))) void rotate_normals_and_shade_avx2(const Rotation& r) {
  const TurnLanes t = turn_lanes(r);
  const LightLanes l = light_lanes();
  const int32_t whole_steps = vertex_count - vertex_count % 8;
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    const Lanes turned = turn_8(t, load_8(v, normals.offset));
    store_8(v, turned_normals.offset, turned);
    store_shades_8(v, l, turned);
  }
  for (int32_t i = whole_steps; i < vertex_count; ++i) {
    // The turn has to come first, as the shade is taken from the turned normal it writes.
    rotate_one(r, vertices[i], normals, turned_normals);
    vertices[i].shade = corner_shade(vertices[i]);
  }
}

#endif

// Picks the path for positions and normals alike; the AVX2 function may be entered only after the
// check, since its instructions would fault on a processor without them.
void rotate_all(const Rotation& rotation, Fields from, Fields to) {
#if defined(LORQUITH_AVX2_CORNERS)
  if (vector_corners_available()) {
    rotate_all_avx2(rotation, from, to);
    return;
  }
#endif
  for (int32_t i = 0; i < vertex_count; ++i) rotate_one(rotation, vertices[i], from, to);
}

}  // namespace

bool vector_corners_available() {
#if defined(LORQUITH_AVX2_CORNERS)
  // The processor is asked once, on the first call, and later calls reuse the answer.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

void rotate_positions_by_8(const Rotation& rotation) { rotate_all(rotation, positions, turned_positions); }

void rotate_normals_by_8(const Rotation& rotation) { rotate_all(rotation, normals, turned_normals); }

void rotate_normals_and_shade_by_8(const Rotation& rotation) {
#if defined(LORQUITH_AVX2_CORNERS)
  if (vector_corners_available()) {
    rotate_normals_and_shade_avx2(rotation);
    return;
  }
#endif
  // Without AVX2 this takes two full passes, and the normals must be turned before the shades are
  // read from them.
  rotate_normals_by_8(rotation);
  shade_vertices_by_8();
}

// Uses the turned normals as they stand and does not turn them itself, so after a change of
// rotation a call without rotate_normals_by_8 before it would give the shades of the previous one.
void shade_vertices_by_8() {
#if defined(LORQUITH_AVX2_CORNERS)
  if (vector_corners_available()) {
    shade_all_avx2();
    return;
  }
#endif
  for (int32_t i = 0; i < vertex_count; ++i) vertices[i].shade = corner_shade(vertices[i]);
}
