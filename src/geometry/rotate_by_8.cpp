/*
 * Turns the positions or normals of the vertices array by one Rotation and writes them to separate
 * fields, so the inputs stay as they were for the next turn. Member pointers choose the source and
 * target fields, so the same loops serve both kinds. With AVX2, eight vertices go through together
 * and rotate_one finishes the remainder; otherwise rotate_one does them all. Both routes must
 * agree to the bit.
 */
#include "geometry/rotate_by_8.h"

#include "scene/scene.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(LORQUITH_PORTABLE_ONLY)
#define LORQUITH_AVX2_ROTATION 1
#include <immintrin.h>
#endif

namespace {

using Field = int32_t Vertex::*;

struct Fields {
  Field x, y, z;
};

constexpr Fields positions = {&Vertex::x, &Vertex::y, &Vertex::z};
constexpr Fields turned_positions = {&Vertex::rx, &Vertex::ry, &Vertex::rz};
constexpr Fields normals = {&Vertex::nx, &Vertex::ny, &Vertex::nz};
constexpr Fields turned_normals = {&Vertex::rnx, &Vertex::rny, &Vertex::rnz};

void rotate_one(const Rotation& rotation, Vertex& v, Fields from, Fields to) {
  const FixedVector turned = rotate_vector(rotation, {v.*from.x, v.*from.y, v.*from.z});
  v.*to.x = turned.x;
  v.*to.y = turned.y;
  v.*to.z = turned.z;
}

#if defined(LORQUITH_AVX2_ROTATION)

// fixed_mul of eight lanes by one factor: the 64-bit products of the even and
// of the odd lanes, rounded, each keeping bits 16..47 in its own lane.
__attribute__((target("avx2"), always_inline)) inline __m256i fixed_mul_8(__m256i a, __m256i factor) {
  const __m256i half = _mm256_set1_epi64x(0x8000);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epi32(a, factor), half);
  // The multiply reads only the low half of each 64-bit lane, so the odd lanes are shifted down
  // first; the zeros that come in above are not read.
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), factor), half);
  // 0xAA takes lanes 1, 3, 5 and 7 from odd. A lane of 98304 (1.5) times a factor of 32768 (0.5)
  // gives 3221225472, and 49152 (0.75) after rounding and shifting.
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

__attribute__((target("avx2"), always_inline)) inline __m256i gather_8(const Vertex* v, Field field) {
  return _mm256_setr_epi32(v[0].*field, v[1].*field, v[2].*field, v[3].*field, v[4].*field, v[5].*field,
                           v[6].*field, v[7].*field);
}

__attribute__((target("avx2"), always_inline)) inline void scatter_8(Vertex* v, Field field, __m256i values) {
  alignas(32) int32_t lanes[8];
  // The aligned store needs an address divisible by 32, hence the alignas on lanes.
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), values);
  for (int32_t k = 0; k < 8; ++k) v[k].*field = lanes[k];
}

// rotate_vector, step for step, on eight corners.
__attribute__((target("avx2"))) void rotate_all_avx2(const Rotation& r, Fields from, Fields to) {
  const __m256i c1 = _mm256_set1_epi32(r.c1), s1 = _mm256_set1_epi32(r.s1);
  const __m256i c2 = _mm256_set1_epi32(r.c2), s2 = _mm256_set1_epi32(r.s2);
  const __m256i c3 = _mm256_set1_epi32(r.c3), s3 = _mm256_set1_epi32(r.s3);
  // Rounded down to a multiple of eight: 19 vertices give 16, so two vector steps run and vertices
  // 16 to 18 are left for rotate_one.
  const int32_t whole_steps = vertex_count - vertex_count % 8;
  for (int32_t i = 0; i < whole_steps; i += 8) {
    Vertex* v = vertices + i;
    const __m256i x = gather_8(v, from.x), y = gather_8(v, from.y), z = gather_8(v, from.z);
    // These 32-bit adds and subtracts wrap as wrapping_add and wrapping_sub do. Each product is
    // rounded before it is summed; rounding the sum instead could change the last bit.
    const __m256i y1 = _mm256_add_epi32(fixed_mul_8(y, s1), fixed_mul_8(z, c1));
    const __m256i z1 = _mm256_sub_epi32(fixed_mul_8(y, c1), fixed_mul_8(z, s1));
    const __m256i x2 = _mm256_sub_epi32(fixed_mul_8(x, c2), fixed_mul_8(z1, s2));
    const __m256i z2 = _mm256_add_epi32(fixed_mul_8(x, s2), fixed_mul_8(z1, c2));
    const __m256i x3 = _mm256_sub_epi32(fixed_mul_8(x2, c3), fixed_mul_8(y1, s3));
    const __m256i y3 = _mm256_add_epi32(fixed_mul_8(x2, s3), fixed_mul_8(y1, c3));
    scatter_8(v, to.x, x3);
    scatter_8(v, to.y, y3);
    scatter_8(v, to.z, z2);
  }
  for (int32_t i = whole_steps; i < vertex_count; ++i) rotate_one(r, vertices[i], from, to);
}

#endif

void rotate_all(const Rotation& rotation, Fields from, Fields to) {
#if defined(LORQUITH_AVX2_ROTATION)
  if (vector_rotation_available()) {
    rotate_all_avx2(rotation, from, to);
    return;
  }
#endif
  for (int32_t i = 0; i < vertex_count; ++i) rotate_one(rotation, vertices[i], from, to);
}

}  // namespace

bool vector_rotation_available() {
#if defined(LORQUITH_AVX2_ROTATION)
  // The static keeps the answer of the first call, so the processor is asked once.
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

void rotate_positions_by_8(const Rotation& rotation) { rotate_all(rotation, positions, turned_positions); }

void rotate_normals_by_8(const Rotation& rotation) { rotate_all(rotation, normals, turned_normals); }
