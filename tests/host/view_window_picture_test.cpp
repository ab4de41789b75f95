// The window's pixels: the fast scaler against the plain per-pixel form, and
// where each output column or row samples the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "host/window/window_layout.h"
#include "host/window/window_picture.h"

namespace {

TEST(WindowPicture, SamplesAtOutputPixelCentres) {
  const struct {
    const char* name;
    int32_t shown, source_size, prescale, size;
    PictureSample expected;
  } cases[] = {
      {"whole scale: the pixel itself", 7, 320, 3, 960, {2, 2, 0}},
      {"whole scale: last", 959, 320, 3, 960, {319, 319, 0}},
      {"shrunk 800 to 720: first row clamps", 0, 200, 4, 720, {0, 0, 0}},
      // (2*3+1)*800-720 = 4880, *256/1440 = 867: enlarged row 3 and a fraction 99 of row 4
      {"shrunk 800 to 720: across a pixel edge", 3, 200, 4, 720, {0, 1, 99}},
      {"shrunk 800 to 720: inside a pixel", 5, 200, 4, 720, {1, 1, 0}},
      {"shrunk 800 to 720: last row clamps", 719, 200, 4, 720, {199, 199, 0}},
      // (320 - 100) * 256 / 200 = 281.6: pixel 1 and a tenth of pixel 2
      {"smaller than the picture", 0, 320, 1, 100, {1, 2, 25}},
      {"one pixel for the whole picture", 0, 320, 1, 1, {159, 160, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureSample sample = picture_sample(c.shown, c.source_size, c.prescale, c.size);
    EXPECT_EQ(sample.first, c.expected.first);
    EXPECT_EQ(sample.second, c.expected.second);
    EXPECT_EQ(sample.weight, c.expected.weight);
  }
}

// Every pixel of the fast draw equals the plain form, bars included, for both
// scales over window sizes that shrink, enlarge exactly and enlarge between
// whole sizes, on random pictures and palettes.
TEST(WindowPicture, TheFastDrawEqualsThePlainFormAtEveryPixel) {
  std::mt19937 random(20261222);
  std::vector<uint8_t> indices(64000);
  uint32_t palette[256];
  const int32_t sizes[][2] = {{960, 720}, {1000, 600}, {500, 700}, {1100, 825}, {960, 600}, {641, 481},
                              {319, 200}, {100, 75},   {1, 1},     {1280, 1024}, {333, 1000}, {0, 0}};
  WindowPicture picture;
  for (const WindowScale scale : {WindowScale::sharp, WindowScale::integer}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << (scale == WindowScale::sharp ? " sharp" : " integer"));
      for (auto& index : indices) index = static_cast<uint8_t>(random());
      for (auto& colour : palette) colour = 0xff000000u | (random() & 0xffffffu);
      const WindowLayout layout = window_layout(size[0], size[1], scale);
      // A pitch wider than the window, its spare pixels left alone.
      const int32_t pitch = size[0] + 3;
      std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * size[1] + 1, 0x12345678u);
      picture.set_layout(size[0], size[1], layout);
      // Twice: the second draw must not reuse rows of the first picture.
      picture.draw(indices.data(), palette, pixels.data(), pitch);
      for (auto& index : indices) index = static_cast<uint8_t>(random());
      picture.draw(indices.data(), palette, pixels.data(), pitch);
      int32_t differing = 0;
      for (int32_t y = 0; y < size[1]; ++y) {
        for (int32_t x = 0; x < size[0]; ++x) {
          const uint32_t expected = window_pixel_at(indices.data(), palette, layout, x, y);
          if (pixels[static_cast<size_t>(y) * pitch + x] != expected && ++differing <= 3) {
            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << pixels[static_cast<size_t>(y) * pitch + x]
                          << " instead of " << expected;
          }
        }
        for (int32_t x = size[0]; x < pitch; ++x) ASSERT_EQ(pixels[static_cast<size_t>(y) * pitch + x], 0x12345678u);
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

// Integer pixels are exact: every output pixel is one picture pixel's colour,
// each picture pixel a k x k square of it.
TEST(WindowPicture, IntegerPixelsBlendNothing) {
  std::vector<uint8_t> indices(64000);
  uint32_t palette[256];
  for (int32_t i = 0; i < 256; ++i) palette[i] = window_pixel(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7);
  for (int32_t i = 0; i < 64000; ++i) indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
  const WindowLayout layout = window_layout(1000, 700, WindowScale::integer);
  ASSERT_EQ(layout.prescale_x, 3);
  for (int32_t y = layout.y; y < layout.y + layout.height; ++y) {
    for (int32_t x = layout.x; x < layout.x + layout.width; ++x) {
      const int32_t source = ((y - layout.y) / 3) * 320 + (x - layout.x) / 3;
      ASSERT_EQ(window_pixel_at(indices.data(), palette, layout, x, y), palette[indices[source]]) << x << "," << y;
    }
  }
}

}  // namespace
