#include "raster/visibility.h"

#include "geometry/fixed.h"
#include "geometry/processor_form.h"
#include "raster/visibility_avx512.h"

#if defined(LORQUITH_SSE2_FORM)
#include <emmintrin.h>
#endif

int32_t visible_faces[max_faces];
int32_t visible_count;

namespace {

// The arithmetic wraps (geometry/fixed.h): corners from a hostile file may lie
// any distance apart, and the on-screen cases never wrap.

// Twice the signed area of the first three corners; negative when they run
// counter-clockwise on the screen, whose rows grow downward.
int32_t facing(const Face& face) {
  const Vertex& p0 = vertices[face.index[0]];
  const Vertex& p1 = vertices[face.index[1]];
  const Vertex& p2 = vertices[face.index[2]];
  return wrapping_sub(wrapping_mul(wrapping_sub(p1.sx, p0.sx), wrapping_sub(p2.sy, p0.sy)),
                      wrapping_mul(wrapping_sub(p2.sx, p0.sx), wrapping_sub(p1.sy, p0.sy)));
}

int32_t min32(int32_t a, int32_t b) { return b < a ? b : a; }
int32_t max32(int32_t a, int32_t b) { return b > a ? b : a; }

// Four times the middle of a depth range.
int32_t key_of_range(int32_t lo, int32_t hi) {
  const int32_t sum = wrapping_add(lo, hi);
  return wrapping_add(sum, sum);
}

// The starting values lie outside every possible depth, so the first corner
// replaces both.
int32_t depth_key(const Face& face) {
  int32_t lo = 65535;
  int32_t hi = -65536;
  for (int32_t j = 0; j < face.count; ++j) {
    const int32_t d = vertices[face.index[j]].depth;
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  return key_of_range(lo, hi);
}

// depth_key of a face of three corners or more, the first three apart: right
// after facing(), which reads the same corners.
int32_t depth_key_of_polygon(const Face& face) {
  const int32_t d0 = vertices[face.index[0]].depth;
  const int32_t d1 = vertices[face.index[1]].depth;
  const int32_t d2 = vertices[face.index[2]].depth;
  int32_t lo = min32(min32(65535, d0), min32(d1, d2));
  int32_t hi = max32(max32(-65536, d0), max32(d1, d2));
  for (int32_t j = 3; j < face.count; ++j) {
    const int32_t d = vertices[face.index[j]].depth;
    lo = min32(lo, d);
    hi = max32(hi, d);
  }
  return key_of_range(lo, hi);
}

// Bottom-up merge sort through a static buffer: no heap, and stable, so faces
// with equal keys keep their listing order on every machine.
int32_t merge_buffer[max_faces];

void merge_runs(int32_t begin, int32_t middle, int32_t end) {
  int32_t a = begin;
  int32_t b = middle;
  int32_t out = begin;
  while (a < middle && b < end) {
    // Take from the left run on equal keys: that is what keeps the sort stable.
    if (compare_faces(&visible_faces[b], &visible_faces[a]) < 0) {
      merge_buffer[out++] = visible_faces[b++];
    } else {
      merge_buffer[out++] = visible_faces[a++];
    }
  }
  while (a < middle) merge_buffer[out++] = visible_faces[a++];
  while (b < end) merge_buffer[out++] = visible_faces[b++];
  for (int32_t i = begin; i < end; ++i) visible_faces[i] = merge_buffer[i];
}

void sort_visible_faces() {
  const int32_t count = visible_count;
  for (int32_t width = 1; width < count; width *= 2) {
    for (int32_t begin = 0; begin + width < count; begin += 2 * width) {
      const int32_t middle = begin + width;
      const int32_t end = middle + width < count ? middle + width : count;
      merge_runs(begin, middle, end);
    }
  }
}

void compute_sort_keys() {
  for (int32_t f = 0; f < face_count; ++f) faces[f].sort_key = depth_key(faces[f]);
}

// A stable counting sort over the keys' range, where that range is small (an
// object within the view spans a few hundred keys): it lists the faces in the
// order the merge sort gives, equal keys in listing order, in two passes. Every
// key is twice a sum, so even (in wrapping arithmetic too), and one bucket
// serves each pair of values, the odd one never taken.
constexpr int32_t counted_keys = 4096;
int32_t key_start[counted_keys];

int32_t key_bucket(int32_t key, int32_t lowest) {
  return static_cast<int32_t>(static_cast<uint32_t>(key - lowest) >> 1);
}

// Each bucket's count from k on replaced by the sum of the counts before it;
// position is the sum of those before k.
void starts_from_counts_after(int32_t k, int32_t buckets, int32_t position) {
  for (; k < buckets; ++k) {
    const int32_t faces_with_key = key_start[k];
    key_start[k] = position;
    position += faces_with_key;
  }
}

// The same for every bucket; with SSE2 four buckets a step, the sums within a
// step by two shifted additions, then the total of the steps before.
void starts_from_counts(int32_t buckets) {
  int32_t k = 0;
  int32_t position = 0;
#if defined(LORQUITH_SSE2_FORM)
  if (has_sse2_vectors(processor_form())) {
    __m128i before = _mm_setzero_si128();
    for (; k + 4 <= buckets; k += 4) {
      __m128i* at = reinterpret_cast<__m128i*>(key_start + k);
      const __m128i counts = _mm_loadu_si128(at);
      __m128i sums = _mm_add_epi32(counts, _mm_slli_si128(counts, 4));
      sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));
      sums = _mm_add_epi32(sums, before);
      _mm_storeu_si128(at, _mm_sub_epi32(sums, counts));
      before = _mm_shuffle_epi32(sums, 0xFF);
    }
    position = _mm_cvtsi128_si32(before);
  }
#endif
  starts_from_counts_after(k, buckets, position);
}

bool count_sort_visible_faces() {
  const int32_t count = visible_count;
  if (count == 0) return true;
  int32_t lowest = faces[visible_faces[0]].sort_key;
  int32_t highest = lowest;
  for (int32_t i = 1; i < count; ++i) {
    const int32_t key = faces[visible_faces[i]].sort_key;
    if (key < lowest) lowest = key;
    if (key > highest) highest = key;
  }
  const int64_t range = (static_cast<int64_t>(highest) - lowest) / 2 + 1;
  if (range > counted_keys) return false;
  const int32_t buckets = static_cast<int32_t>(range);
  for (int32_t k = 0; k < buckets; ++k) key_start[k] = 0;
  for (int32_t i = 0; i < count; ++i) ++key_start[key_bucket(faces[visible_faces[i]].sort_key, lowest)];
  starts_from_counts(buckets);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t f = visible_faces[i];
    merge_buffer[key_start[key_bucket(faces[f].sort_key, lowest)]++] = f;
  }
  for (int32_t i = 0; i < count; ++i) visible_faces[i] = merge_buffer[i];
  return true;
}

// The facing test and the key of faces f .. end - 1, listed from listed on.
void cull_and_key_faces(int32_t f, int32_t end, int32_t& listed) {
  for (; f < end; ++f) {
    Face& face = faces[f];
    const int32_t twice_area = facing(face);
    face.sort_key = face.count >= 3 ? depth_key_of_polygon(face) : depth_key(face);
    // Written either way, kept only for a face that turns to the viewer: no
    // branch to mispredict where front and back faces alternate.
    visible_faces[listed] = f;
    listed += twice_area < 0 ? 1 : 0;
  }
}

}  // namespace

void cull_faces() {
  int32_t listed = 0;
  for (int32_t f = 0; f < face_count; ++f) {
    if (facing(faces[f]) < 0) visible_faces[listed++] = f;
  }
  visible_count = listed;
}

void sort_faces() {
  compute_sort_keys();
  if (!count_sort_visible_faces()) sort_visible_faces();
}

void cull_and_sort_faces() {
  int32_t listed = 0;
  int32_t f = 0;
#if defined(LORQUITH_AVX512_FORM)
  if (processor_form() == QuickForm::avx512) {
    for (; f + 16 <= face_count; f += 16) {
      if (!cull_and_key_block_avx512(f, visible_faces, listed)) cull_and_key_faces(f, f + 16, listed);
    }
  }
#endif
  cull_and_key_faces(f, face_count, listed);
  visible_count = listed;
  if (!count_sort_visible_faces()) sort_visible_faces();
}

void sort_faces_reference() {
  compute_sort_keys();
  sort_visible_faces();
}

int compare_faces(const void* a, const void* b) {
  const int32_t key_a = faces[*static_cast<const int32_t*>(a)].sort_key;
  const int32_t key_b = faces[*static_cast<const int32_t*>(b)].sort_key;
  if (key_a < key_b) return -1;
  if (key_a > key_b) return 1;
  return 0;
}
