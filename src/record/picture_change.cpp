#include "record/picture_change.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/pc.h"

namespace {

ChangedArea nothing_changed() { return ChangedArea{display_width, display_height, 0, 0}; }

void widen_to(ChangedArea& area, int32_t left, int32_t right, int32_t y) {
  if (left < area.left) area.left = left;
  if (right > area.right) area.right = right;
  if (y < area.top) area.top = y;
  if (y + 1 > area.bottom) area.bottom = y + 1;
}

// Red, green and blue of each index in one word.
void pack_colours(const uint8_t* colours, uint32_t packed[256]) {
  for (int32_t entry = 0; entry < 256; ++entry) {
    const uint8_t* c = &colours[entry * 3];
    packed[entry] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  }
}

// Each index mapped to the first index of its colour, so that under one palette
// two indices look the same exactly when they map to the same entry. Colours are
// looked up in a small open-addressed table.
void first_of_colour(const uint32_t packed[256], uint8_t first[256]) {
  constexpr uint32_t slots = 512;
  int32_t slot_entry[slots];
  for (int32_t& entry : slot_entry) entry = -1;
  for (int32_t entry = 0; entry < 256; ++entry) {
    uint32_t slot = (packed[entry] * 2654435761u) >> 23;  // the top 9 bits
    while (slot_entry[slot] >= 0 && packed[slot_entry[slot]] != packed[entry]) slot = (slot + 1) % slots;
    if (slot_entry[slot] < 0) slot_entry[slot] = entry;
    first[entry] = static_cast<uint8_t>(slot_entry[slot]);
  }
}

#if defined(__SSE2__)
constexpr int32_t step_pixels = 16;

// Bit i set where pixel x + i differs between the rows.
uint32_t differing(const uint8_t* old_row, const uint8_t* new_row, int32_t x) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_row + x));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_row + x));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) ^ 0xFFFFu;
}
#else
constexpr int32_t step_pixels = 8;

uint32_t differing(const uint8_t* old_row, const uint8_t* new_row, int32_t x) {
  uint32_t bits = 0;
  for (int32_t i = 0; i < step_pixels; ++i) bits |= static_cast<uint32_t>(old_row[x + i] != new_row[x + i]) << i;
  return bits;
}
#endif

// Both palettes are the same: a row of equal indices is unchanged, and equal
// steps of pixels are skipped, each step's first (or last) differing pixel
// found at once, before any pixel is looked up.
ChangedArea changed_under_one_palette(const uint8_t* before, const uint8_t* after, const uint8_t first[256]) {
  ChangedArea area = nothing_changed();
  for (int32_t y = 0; y < display_height; ++y) {
    const uint8_t* old_row = before + y * display_width;
    const uint8_t* new_row = after + y * display_width;
    if (std::memcmp(old_row, new_row, display_width) == 0) continue;
    int32_t left = 0;
    while (left < display_width) {
      if (left + step_pixels <= display_width) {
        const uint32_t bits = differing(old_row, new_row, left);
        if (bits == 0) {
          left += step_pixels;
          continue;
        }
        left += std::countr_zero(bits);
      }
      if (first[old_row[left]] != first[new_row[left]]) break;
      ++left;
    }
    if (left == display_width) continue;  // other indices, the same colours
    int32_t right = display_width;
    while (right > left + 1) {
      if (right - step_pixels > left) {
        const uint32_t bits = differing(old_row, new_row, right - step_pixels);
        if (bits == 0) {
          right -= step_pixels;
          continue;
        }
        right -= std::countl_zero(bits) - (32 - step_pixels);
      }
      if (first[old_row[right - 1]] != first[new_row[right - 1]]) break;
      --right;
    }
    widen_to(area, left, right, y);
  }
  return area;
}

// The palettes differ (a fade): every pixel's two colours are compared.
ChangedArea changed_under_two_palettes(const uint8_t* before, const uint32_t before_packed[256],
                                       const uint8_t* after, const uint32_t after_packed[256]) {
  ChangedArea area = nothing_changed();
  for (int32_t y = 0; y < display_height; ++y) {
    const uint8_t* old_row = before + y * display_width;
    const uint8_t* new_row = after + y * display_width;
    int32_t left = 0;
    while (left < display_width && before_packed[old_row[left]] == after_packed[new_row[left]]) ++left;
    if (left == display_width) continue;
    int32_t right = display_width;
    while (before_packed[old_row[right - 1]] == after_packed[new_row[right - 1]]) --right;
    widen_to(area, left, right, y);
  }
  return area;
}

}  // namespace

ChangedArea changed_area_plain(const uint8_t* before_indices, const uint8_t* before_colours,
                               const uint8_t* after_indices, const uint8_t* after_colours) {
  ChangedArea area = nothing_changed();
  for (int32_t y = 0; y < display_height; ++y) {
    for (int32_t x = 0; x < display_width; ++x) {
      const int32_t offset = y * display_width + x;
      const uint8_t* old_colour = &before_colours[before_indices[offset] * 3];
      const uint8_t* new_colour = &after_colours[after_indices[offset] * 3];
      if (std::memcmp(old_colour, new_colour, 3) != 0) widen_to(area, x, x + 1, y);
    }
  }
  return area;
}

ChangedArea changed_area(const uint8_t* before_indices, const uint8_t* before_colours,
                         const uint8_t* after_indices, const uint8_t* after_colours) {
  uint32_t before_packed[256];
  pack_colours(before_colours, before_packed);
  if (std::memcmp(before_colours, after_colours, 768) == 0) {
    uint8_t first[256];
    first_of_colour(before_packed, first);
    return changed_under_one_palette(before_indices, after_indices, first);
  }
  uint32_t after_packed[256];
  pack_colours(after_colours, after_packed);
  return changed_under_two_palettes(before_indices, before_packed, after_indices, after_packed);
}
