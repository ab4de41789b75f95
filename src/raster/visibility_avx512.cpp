#include "raster/visibility_avx512.h"

#include "geometry/avx512_code.h"

#if defined(LORQUITH_AVX512_FORM)
#include <cstddef>

#include "scene/scene.h"

namespace {

constexpr int32_t lanes = 16;

// A corner's sx, sy, depth and shade as 16 bytes.
static_assert(offsetof(Vertex, sy) == offsetof(Vertex, sx) + 4 && offsetof(Vertex, depth) == offsetof(Vertex, sx) + 8);
static_assert(offsetof(Vertex, shade) == offsetof(Vertex, sx) + 12);
AVX512_INLINE __m128i corner_fields(int32_t vertex) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&vertices[vertex].sx));
}

// Corner j of a face: 0..2, or the fourth (the first again for a triangle,
// which leaves its depth range as it is).
AVX512_INLINE int32_t corner_of(const Face& face, int32_t j) {
  return j < 3 ? face.index[j] : face.count == 4 ? face.index[3] : face.index[0];
}

// Corner j of four faces, one face a quarter.
AVX512_INLINE __m512i corners_of_four(const Face* face, int32_t j) {
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(corner_fields(corner_of(face[0], j))),
                                              corner_fields(corner_of(face[1], j)), 1);
  const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(corner_fields(corner_of(face[2], j))),
                                               corner_fields(corner_of(face[3], j)), 1);
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Four faces of three or four corners, one a quarter: twice the signed area as
// facing() has it in the quarter's first lane, the depth key as depth_key()
// has it in its third.
AVX512_INLINE __m512i facing_and_keys_of_four(const Face* face) {
  const __m512i p0 = corners_of_four(face, 0), p1 = corners_of_four(face, 1);
  const __m512i p2 = corners_of_four(face, 2), p3 = corners_of_four(face, 3);
  const __m512i across_and_down_1 = _mm512_sub_epi32(p1, p0);
  const __m512i down_and_across_2 = _mm512_shuffle_epi32(_mm512_sub_epi32(p2, p0), _MM_PERM_CDAB);
  // (x1 - x0)(y2 - y0) in the first lane, (y1 - y0)(x2 - x0) in the second.
  const __m512i products = _mm512_mullo_epi32(across_and_down_1, down_and_across_2);
  const __m512i twice_area = _mm512_sub_epi32(products, _mm512_shuffle_epi32(products, _MM_PERM_CDAB));
  const __m512i lo = _mm512_min_epi32(_mm512_min_epi32(_mm512_set1_epi32(65535), p0),
                                      _mm512_min_epi32(_mm512_min_epi32(p1, p2), p3));
  const __m512i hi = _mm512_max_epi32(_mm512_max_epi32(_mm512_set1_epi32(-65536), p0),
                                      _mm512_max_epi32(_mm512_max_epi32(p1, p2), p3));
  const __m512i sum = _mm512_add_epi32(lo, hi);
  return _mm512_mask_blend_epi32(0x1111, _mm512_add_epi32(sum, sum), twice_area);
}

// True when every face of the block has three or four corners.
AVX512_INLINE bool triangles_and_quads(const Face* face) {
  uint32_t others = 0;
  for (int32_t k = 0; k < lanes; ++k) others |= static_cast<uint32_t>(face[k].count - 3) > 1u ? 1u : 0u;
  return others == 0;
}

}  // namespace

AVX512_CODE bool cull_and_key_block_avx512(int32_t f, int32_t* list, int32_t& listed) {
  const Face* block = faces + f;
  if (!triangles_and_quads(block)) return false;
  const __m512i r0 = facing_and_keys_of_four(block), r1 = facing_and_keys_of_four(block + 4);
  const __m512i r2 = facing_and_keys_of_four(block + 8), r3 = facing_and_keys_of_four(block + 12);
  // Field 0 (the area) of each quarter of a pair into the low half, field 2
  // (the key) into the high half; then the halves of the two pairs together.
  const __m512i areas_keys = _mm512_set_epi32(30, 26, 22, 18, 14, 10, 6, 2, 28, 24, 20, 16, 12, 8, 4, 0);
  const __m512i first = _mm512_permutex2var_epi32(r0, areas_keys, r1);
  const __m512i second = _mm512_permutex2var_epi32(r2, areas_keys, r3);
  const __m512i low_halves = _mm512_set_epi32(23, 22, 21, 20, 19, 18, 17, 16, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i high_halves = _mm512_set_epi32(31, 30, 29, 28, 27, 26, 25, 24, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m512i twice_area = _mm512_permutex2var_epi32(first, low_halves, second);
  alignas(64) int32_t keys[lanes];
  _mm512_store_si512(keys, _mm512_permutex2var_epi32(first, high_halves, second));
  for (int32_t k = 0; k < lanes; ++k) faces[f + k].sort_key = keys[k];
  // All sixteen lanes stored, those facing away behind the kept ones: the list
  // never runs ahead of the faces, so the store stays in the array.
  const __mmask16 facing = _mm512_cmplt_epi32_mask(twice_area, _mm512_setzero_si512());
  const __m512i numbers =
      _mm512_add_epi32(_mm512_set1_epi32(f), _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  _mm512_storeu_si512(list + listed, _mm512_maskz_compress_epi32(facing, numbers));
  listed += __builtin_popcount(facing);
  return true;
}

#endif
