/*
 * Turns palette-indexed picture bytes into 32-bit window pixels, by a slow route that works out
 * one pixel from scratch and a fast one that keeps tables. Both take their sampling positions from
 * picture_sample and round in the same order, across and then down. On the fast route set_layout
 * must come before draw: it builds the column and row tables, and draw walks the window's rows,
 * asking scaled_row for the one or two source rows each needs. Palette entries must be opaque,
 * since unblended pixels are copied as they are.
 */
#include "host/window/window_picture.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"

namespace {

constexpr uint32_t black = 0xff000000u;

uint32_t channel(uint32_t pixel, int32_t shift) { return (pixel >> shift) & 0xffu; }

}  // namespace

// The size must be above zero because it divides; both callers ask only for positions inside the
// shown rectangle, so an empty one never gets here.
PictureSample picture_sample(int32_t shown, int32_t source_size, int32_t prescale, int32_t size) {
  // In 1/256 of an enlarged pixel, with enlarged pixel centres at whole numbers.
  const int64_t enlarged = int64_t{source_size} * prescale;
  // Maps the output pixel's centre, shown + 1/2, into enlarged pixels. With 200 rows, pre-scale 4
  // and size 720, row 3 gives (7 * 800 - 720) * 256 / 1440 = 867, which is enlarged pixel 3 with
  // weight 99, so source rows 0 and 1 are mixed.
  int64_t position = ((2 * int64_t{shown} + 1) * enlarged - size) * 256 / (2 * int64_t{size});
  if (position < 0) position = 0;
  int64_t near = position >> 8;
  int64_t weight = position & 255;
  // Past the last centre there is no neighbour to mix with, so second must not step outside the
  // picture.
  if (near >= enlarged - 1) {
    near = enlarged - 1;
    weight = 0;
  }
  PictureSample sample;
  sample.first = static_cast<int32_t>(near / prescale);
  sample.second = static_cast<int32_t>((near + (weight != 0 ? 1 : 0)) / prescale);
  // Two enlarged pixels cut from the same source pixel have one colour, so dropping the weight
  // lets callers take the unblended path.
  sample.weight = sample.first == sample.second ? 0 : static_cast<int32_t>(weight);
  return sample;
}

uint32_t window_pixel_at(const uint8_t* indices, const uint32_t* palette, const WindowLayout& layout, int32_t x,
                         int32_t y) {
  if (x < layout.x || x >= layout.x + layout.width || y < layout.y || y >= layout.y + layout.height) return black;
  const PictureSample across = picture_sample(x - layout.x, display_width, layout.prescale_x, layout.width);
  const PictureSample down = picture_sample(y - layout.y, display_height, layout.prescale_y, layout.height);
  const uint32_t top_left = palette[indices[down.first * display_width + across.first]];
  const uint32_t top_right = palette[indices[down.first * display_width + across.second]];
  const uint32_t bottom_left = palette[indices[down.second * display_width + across.first]];
  const uint32_t bottom_right = palette[indices[down.second * display_width + across.second]];
  const uint32_t right = static_cast<uint32_t>(across.weight), left = 256 - right;
  const uint32_t bottom = static_cast<uint32_t>(down.weight), top = 256 - bottom;
  uint32_t pixel = black;
  for (const int32_t shift : {16, 8, 0}) {
    // Across, rounded; then down, rounded.
    const uint32_t upper = (channel(top_left, shift) * left + channel(top_right, shift) * right + 128) >> 8;
    const uint32_t lower = (channel(bottom_left, shift) * left + channel(bottom_right, shift) * right + 128) >> 8;
    pixel |= ((upper * top + lower * bottom + 128) >> 8) << shift;
  }
  return pixel;
}

namespace {

// Two opaque pixels blended, weight in 1/256 of the second, each channel
// rounded: red and blue side by side in one product, green in another.
uint32_t blend(uint32_t first, uint32_t second, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  // Blue peaks at 255 * 256 + 128, below 0x10000, so it cannot carry into red, and red still fits
  // in 32 bits. The added constants are half a unit for each channel.
  const uint32_t red_blue = (((first & 0xff00ffu) * keep + (second & 0xff00ffu) * weight + 0x800080u) >> 8) & 0xff00ffu;
  const uint32_t green = (((first & 0x00ff00u) * keep + (second & 0x00ff00u) * weight + 0x008000u) >> 8) & 0x00ff00u;
  return black | red_blue | green;
}

}  // namespace

void WindowPicture::set_layout(int32_t window_width, int32_t window_height, const WindowLayout& layout) {
  if (window_width == window_width_ && window_height == window_height_ && layout.x == layout_.x &&
      layout.y == layout_.y && layout.width == layout_.width && layout.height == layout_.height &&
      layout.prescale_x == layout_.prescale_x && layout.prescale_y == layout_.prescale_y) {
    return;
  }
  window_width_ = window_width;
  window_height_ = window_height;
  layout_ = layout;
  columns_.resize(static_cast<size_t>(layout.width));
  rows_.resize(static_cast<size_t>(layout.height));
  // Stays true only if no column mixes two source pixels.
  columns_pure_ = true;
  for (int32_t x = 0; x < layout.width; ++x) {
    columns_[x] = picture_sample(x, display_width, layout.prescale_x, layout.width);
    columns_pure_ = columns_pure_ && columns_[x].weight == 0;
  }
  for (int32_t y = 0; y < layout.height; ++y) rows_[y] = picture_sample(y, display_height, layout.prescale_y, layout.height);
  scaled_rows_.assign(static_cast<size_t>(display_height) * layout.width, black);
  // Stamp 0 means not made yet; draw raises stamp_ before any row is asked for.
  scaled_stamp_.assign(display_height, 0);
  stamp_ = 0;
}

// A source row scaled across the shown width, made once per picture.
const uint32_t* WindowPicture::scaled_row(int32_t source_row) {
  uint32_t* row = scaled_rows_.data() + static_cast<size_t>(source_row) * layout_.width;
  if (scaled_stamp_[source_row] == stamp_) return row;
  scaled_stamp_[source_row] = stamp_;
  const uint8_t* source = indices_ + source_row * display_width;
  if (columns_pure_) {
    for (int32_t x = 0; x < layout_.width; ++x) row[x] = palette_[source[columns_[x].first]];
    return row;
  }
  for (int32_t x = 0; x < layout_.width; ++x) {
    const PictureSample& sample = columns_[x];
    row[x] = blend(palette_[source[sample.first]], palette_[source[sample.second]], static_cast<uint32_t>(sample.weight));
  }
  return row;
}

void WindowPicture::draw(const uint8_t* indices, const uint32_t* palette, uint32_t* pixels, int32_t pitch) {
  indices_ = indices;
  palette_ = palette;
  // When the counter wraps, old stamps could match new numbers, so all are cleared and counting
  // restarts at 1.
  if (++stamp_ == 0) {
    std::fill(scaled_stamp_.begin(), scaled_stamp_.end(), 0);
    stamp_ = 1;
  }
  const int32_t right_bar = layout_.x + layout_.width;
  for (int32_t y = 0; y < window_height_; ++y) {
    uint32_t* out = pixels + static_cast<int64_t>(y) * pitch;
    if (y < layout_.y || y >= layout_.y + layout_.height) {
      std::fill(out, out + window_width_, black);
      continue;
    }
    std::fill(out, out + layout_.x, black);
    std::fill(out + right_bar, out + window_width_, black);
    const PictureSample& sample = rows_[y - layout_.y];
    const uint32_t* upper = scaled_row(sample.first);
    if (sample.weight == 0) {
      std::memcpy(out + layout_.x, upper, sizeof(uint32_t) * layout_.width);
      continue;
    }
    // Each source row has its own slot, so making this one leaves upper intact.
    const uint32_t* lower = scaled_row(sample.second);
    const uint32_t weight = static_cast<uint32_t>(sample.weight);
    uint32_t* shown = out + layout_.x;
    for (int32_t x = 0; x < layout_.width; ++x) shown[x] = blend(upper[x], lower[x], weight);
  }
}
