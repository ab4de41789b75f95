/*
 * Turns GIF and PNG files back into pixels and palette numbers that a test can compare, and lists
 * folders in a repeatable order. GIF frames are painted one after another onto a single shared
 * canvas, and a copy is taken after each. PNG data is read without conversion, so stored indices
 * stay visible. A file that cannot be opened or decoded is reported as a test failure, and the
 * caller still gets a result back.
 */
#include "support/recorded_media.h"

#include <dirent.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include "pc/pc.h"

namespace {

// Plain locals only: libpng reports errors by a long jump.
bool read_png_into(FILE* file, PngImage* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in any libpng call below comes back here with a non-zero value, so both structures
  // are freed on this path too. The image may then be partly filled.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image->indexed_8_bit = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  image->width = static_cast<int32_t>(png_get_image_width(png, info));
  image->height = static_cast<int32_t>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int colour_count = 0;
  // Without a palette in the file the count stays 0 and the palette stays empty.
  png_get_PLTE(png, info, &colours, &colour_count);
  for (int i = 0; i < colour_count; ++i) {
    image->palette.push_back(colours[i].red);
    image->palette.push_back(colours[i].green);
    image->palette.push_back(colours[i].blue);
  }
  // Only at 8 bits is one row byte one pixel. The rows belong to info, so they are copied before
  // it is destroyed.
  if (image->indexed_8_bit) {
    png_bytepp rows = png_get_rows(png, info);
    for (int32_t y = 0; y < image->height; ++y)
      image->indices.insert(image->indices.end(), rows[y], rows[y] + image->width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    while (dirent* found = readdir(directory)) {
      const std::string name = found->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
  }
  // readdir promises no order; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<GifFrame> decode_gif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return {};
  }
  std::vector<GifFrame> frames;
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode " << path << ": " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return {};
  }
  const int32_t width = gif->SWidth, height = gif->SHeight;
  // Starts black and lives across the loop: pixels outside a frame's rectangle keep what earlier
  // frames painted.
  std::vector<uint8_t> canvas(static_cast<size_t>(width) * height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    // A frame's own colour map goes before the global one.
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& area = image.ImageDesc;
    EXPECT_GE(area.Left, 0);
    EXPECT_GE(area.Top, 0);
    EXPECT_LE(area.Left + area.Width, width);
    EXPECT_LE(area.Top + area.Height, height);
    for (int y = 0; y < area.Height; ++y) {
      for (int x = 0; x < area.Width; ++x) {
        const GifColorType colour = map->Colors[image.RasterBits[y * area.Width + x]];
        // On a 320-wide canvas, a frame at left 10, top 2 puts its pixel x 5, y 1 at (3 * 320 +
        // 15) * 3 = byte 2925.
        uint8_t* pixel = &canvas[(static_cast<size_t>(area.Top + y) * width + area.Left + x) * 3];
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
      }
    }
    frames.push_back({control.DelayTime, width, height, canvas});
  }
  DGifCloseFile(gif, &error);
  return frames;
}

PngImage read_png(const std::string& path) {
  PngImage image;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return image;
  }
  EXPECT_TRUE(read_png_into(file, &image)) << path;
  std::fclose(file);
  return image;
}
