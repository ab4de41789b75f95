/*
 * Scales a palette-indexed picture into a window of 32-bit pixels, blending linearly where an
 * output pixel straddles two source pixels and painting black bars around the rest. A layout must
 * be set first: it fixes, for each output column and row, which source pixels to read and how to
 * weigh them. Each draw then stretches source rows sideways on demand, keeps them for the output
 * rows that share them, and blends pairs of them downwards. The single-pixel function computes the
 * same colours directly, without the kept rows.
 */
#include "host/window_picture.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"

namespace {

constexpr uint32_t black = 0xff000000u;

uint32_t channel(uint32_t pixel, int32_t shift) { return (pixel >> shift) & 0xffu; }

}  // namespace

// Maps the centre of an output pixel back onto the source as if each source pixel had first been
// repeated prescale times. With source 320, prescale 2 and size 400, output 1 gives position 486:
// enlarged pixel 1 with weight 230, so source pixels 0 and 1 are mixed 26 to 230. Output 0 gives
// 76, between two copies of source pixel 0, and needs no blend. size must be above zero, since it
// divides.
PictureSample picture_sample(int32_t shown, int32_t source_size, int32_t prescale, int32_t size) {
  // In 1/256 of an enlarged pixel, with enlarged pixel centres at whole numbers.
  const int64_t enlarged = int64_t{source_size} * prescale;
  int64_t position = ((2 * int64_t{shown} + 1) * enlarged - size) * 256 / (2 * int64_t{size});
  // Negative only when the enlarged picture is smaller than the output; the first pixel is then
  // held at the edge.
  if (position < 0) position = 0;
  int64_t near = position >> 8;
  int64_t weight = position & 255;
  // The last enlarged pixel has no neighbour after it; without this clamp second could index one
  // past the source.
  if (near >= enlarged - 1) {
    near = enlarged - 1;
    weight = 0;
  }
  PictureSample sample;
  sample.first = static_cast<int32_t>(near / prescale);
  sample.second = static_cast<int32_t>((near + (weight != 0 ? 1 : 0)) / prescale);
  // Two copies of one source pixel blend to themselves, so a zero weight marks the sample as a
  // plain copy, which the faster paths test for.
  sample.weight = sample.first == sample.second ? 0 : static_cast<int32_t>(weight);
  return sample;
}

uint32_t window_pixel_at(const uint8_t* indices, const uint32_t* palette, const WindowLayout& layout, int32_t x,
                         int32_t y) {
  // An empty layout also ends here, before its zero size could be divided by.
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
    const uint32_t sum = channel(top_left, shift) * left * top + channel(top_right, shift) * right * top +
                         channel(bottom_left, shift) * left * bottom + channel(bottom_right, shift) * right * bottom;
    // The four weights add up to 65536, so adding half of that before the shift rounds to nearest.
    pixel |= ((sum + 32768) >> 16) << shift;
  }
  return pixel;
}

void WindowPicture::set_layout(int32_t window_width, int32_t window_height, const WindowLayout& layout) {
  // An unchanged layout keeps its tables and buffers, so calling this before every draw costs
  // little.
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
  columns_pure_ = true;
  for (int32_t x = 0; x < layout.width; ++x) {
    columns_[x] = picture_sample(x, display_width, layout.prescale_x, layout.width);
    columns_pure_ = columns_pure_ && columns_[x].weight == 0;
  }
  for (int32_t y = 0; y < layout.height; ++y) rows_[y] = picture_sample(y, display_height, layout.prescale_y, layout.height);
  pure_rows_.assign(static_cast<size_t>(display_height) * layout.width, black);
  weighed_rows_.assign(static_cast<size_t>(display_height) * layout.width * 3, 0);
  pure_stamp_.assign(display_height, 0);
  weighed_stamp_.assign(display_height, 0);
  // Row stamps and counter restart together at 0; draw raises the counter before asking for a row,
  // so no row counts as filled yet.
  stamp_ = 0;
}

// The source row across the shown width, each channel rounded: an output row that blends nothing down.
const uint32_t* WindowPicture::pure_row(int32_t source_row) {
  uint32_t* row = pure_rows_.data() + static_cast<size_t>(source_row) * layout_.width;
  // A row already built in this draw is reused: at three times the height, three output rows share
  // one source row.
  if (pure_stamp_[source_row] == stamp_) return row;
  pure_stamp_[source_row] = stamp_;
  const uint8_t* source = indices_ + source_row * display_width;
  if (columns_pure_) {
    // Palette words are copied whole, top byte included, while blended pixels always get 0xff
    // there.
    for (int32_t x = 0; x < layout_.width; ++x) row[x] = palette_[source[columns_[x].first]];
    return row;
  }
  for (int32_t x = 0; x < layout_.width; ++x) {
    const PictureSample& sample = columns_[x];
    const uint32_t left_pixel = palette_[source[sample.first]];
    if (sample.weight == 0) {
      row[x] = left_pixel;
      continue;
    }
    const uint32_t right_pixel = palette_[source[sample.second]];
    const uint32_t right = static_cast<uint32_t>(sample.weight), left = 256 - right;
    uint32_t pixel = black;
    for (const int32_t shift : {16, 8, 0}) {
      pixel |= ((channel(left_pixel, shift) * left + channel(right_pixel, shift) * right + 128) >> 8) << shift;
    }
    row[x] = pixel;
  }
  return row;
}

// The source row across the shown width, each channel blended and not yet rounded (in 1/256).
const uint16_t* WindowPicture::weighed_row(int32_t source_row) {
  uint16_t* row = weighed_rows_.data() + static_cast<size_t>(source_row) * layout_.width * 3;
  if (weighed_stamp_[source_row] == stamp_) return row;
  weighed_stamp_[source_row] = stamp_;
  const uint8_t* source = indices_ + source_row * display_width;
  for (int32_t x = 0; x < layout_.width; ++x) {
    const PictureSample& sample = columns_[x];
    const uint32_t left_pixel = palette_[source[sample.first]];
    const uint32_t right_pixel = palette_[source[sample.second]];
    const uint32_t right = static_cast<uint32_t>(sample.weight), left = 256 - right;
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t shift = 16 - 8 * c;
      // At most 255 * 256 = 65280, which fits 16 bits; rounding waits until the vertical blend so
      // that it happens only once.
      row[3 * x + c] = static_cast<uint16_t>(channel(left_pixel, shift) * left + channel(right_pixel, shift) * right);
    }
  }
  return row;
}

// The picture and palette are borrowed for the row builders, which read them through the members
// during this call. pitch counts pixels, not bytes, from one output row to the next.
void WindowPicture::draw(const uint8_t* indices, const uint32_t* palette, uint32_t* pixels, int32_t pitch) {
  indices_ = indices;
  palette_ = palette;
  // A new stamp makes the rows of the previous draw stale without clearing them. When the counter
  // wraps to 0, old stamps could match again, so they are wiped and counting resumes at 1.
  if (++stamp_ == 0) {
    std::fill(pure_stamp_.begin(), pure_stamp_.end(), 0);
    std::fill(weighed_stamp_.begin(), weighed_stamp_.end(), 0);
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
    if (sample.weight == 0) {
      std::memcpy(out + layout_.x, pure_row(sample.first), sizeof(uint32_t) * layout_.width);
      continue;
    }
    // Both pointers stay valid together, because each source row has its own slot in a buffer that
    // is not resized while drawing.
    const uint16_t* upper = weighed_row(sample.first);
    const uint16_t* lower = weighed_row(sample.second);
    const uint32_t bottom = static_cast<uint32_t>(sample.weight), top = 256 - bottom;
    uint32_t* shown = out + layout_.x;
    for (int32_t x = 0; x < layout_.width; ++x) {
      uint32_t pixel = black;
      for (int32_t c = 0; c < 3; ++c) {
        const uint32_t sum = uint32_t{upper[3 * x + c]} * top + uint32_t{lower[3 * x + c]} * bottom;
        pixel |= ((sum + 32768) >> 16) << (16 - 8 * c);
      }
      shown[x] = pixel;
    }
  }
}
