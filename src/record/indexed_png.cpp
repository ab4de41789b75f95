/*
 * Writes a palette picture as an 8-bit PNG through libpng, each source pixel enlarged to a block
 * of across by down. The shorter overloads fill in a full-size picture of 256 colours and end in
 * the last one, which checks the arguments, owns the row buffer and hands over to write_rows.
 * Output goes to output.file where it is set, otherwise onto the end of output.bytes. False means
 * refused arguments or a libpng failure, and after a failure the bytes already written stay in the
 * output.
 */
#include "record/indexed_png.h"

#include <csetjmp>
#include <vector>

namespace {

constexpr int32_t picture_width = 320;
constexpr int32_t picture_height = 200;

// libpng reports through a long jump; a file's reason comes from errno afterwards.
[[noreturn]] void quiet_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_png_warning(png_structp, png_const_charp) {}

void append_to_string(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A string holds nothing back to flush, but libpng given a null here would fall back to flushing
// the pointer as a FILE.
void flush_nothing(png_structp) {}

// Only plain locals between the set jump and the long jump: it skips destructors.
bool write_rows(const IndexedPngPicture& picture, int32_t across, int32_t down, const IndexedPngOutput& output,
                uint8_t* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Any libpng error from here on lands in this branch, so both structs are freed in one place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (output.file != nullptr) {
    png_init_io(png, output.file);
  } else {
    png_set_write_fn(png, output.bytes, append_to_string, flush_nothing);
  }
  // A negative level leaves libpng's default.
  if (output.compression_level >= 0) png_set_compression_level(png, output.compression_level);
  const int32_t width = picture.width * across;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(picture.height * down), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, picture.palette, picture.colours);
  png_write_info(png, info);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* line = picture.indices + y * picture.stride;
    if (across > 1) {
      // With across 3, x 0 to 2 read line[0] and x 3 to 5 read line[1].
      for (int32_t x = 0; x < width; ++x) row[x] = line[x / across];
      line = row;
    }
    for (int32_t repeat = 0; repeat < down; ++repeat) png_write_row(png, const_cast<png_bytep>(line));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_indexed_png(const uint8_t* indices, const png_color* palette, int32_t k, const IndexedPngOutput& output) {
  return write_indexed_png(indices, palette, k, k, output);
}

bool write_indexed_png(const uint8_t* indices, const png_color* palette, int32_t across, int32_t down,
                       const IndexedPngOutput& output) {
  return write_indexed_png(IndexedPngPicture{indices, picture_width, picture_width, picture_height, palette, 256}, across,
                           down, output);
}

bool write_indexed_png(const IndexedPngPicture& picture, int32_t across, int32_t down, const IndexedPngOutput& output) {
  if (across < 1 || down < 1 || (output.file == nullptr && output.bytes == nullptr) || picture.width < 1 ||
      picture.height < 1 || picture.width > picture_width || picture.height > picture_height ||
      picture.stride < picture.width || picture.colours < 1 || picture.colours > 256) {
    return false;
  }
  // Allocated out here so that the long jump, which ends inside write_rows, cannot skip its
  // destructor; empty for across 1, where rows are written straight from the indices.
  std::vector<uint8_t> row(across > 1 ? static_cast<size_t>(picture.width) * static_cast<size_t>(across) : 0);
  return write_rows(picture, across, down, output, row.data());
}
