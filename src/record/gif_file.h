// The bytes of an animated GIF of 8-bit palette pictures, written by hand:
// the header with a global colour table and a loop for ever, one frame at a
// time (a delay, a rectangle, its own colours where they differ), the trailer.
// The pixels are LZW-compressed here, with a dictionary looked up by hashing,
// so a frame costs a few nanoseconds a pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The header: a screen of width x height, the 256 global colours (0..255), loop for ever.
void gif_append_header(std::string& out, const uint8_t global_colours[768], int32_t width, int32_t height);

// One frame shown for delay hundredths, at left, top on the screen: width x
// height pixels, rows stride bytes apart; local_colours null for the global ones.
void gif_append_frame(std::string& out, int32_t delay, int32_t left, int32_t top, int32_t width, int32_t height,
                      const uint8_t* pixels, int32_t stride, const uint8_t* local_colours);

// The same frame's bytes up to its pixels' codes (gif_append_lzw's), which follow.
void gif_append_frame_start(std::string& out, int32_t delay, int32_t left, int32_t top, int32_t width, int32_t height,
                            const uint8_t* local_colours);

void gif_append_trailer(std::string& out);

// The LZW code stream of a GIF image of 8-bit pixels, in data sub-blocks and
// with the block terminator, not counting the code size byte.
void gif_append_lzw(std::string& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);

// Images gif_append_lzw_together encodes at a time in one thread.
constexpr size_t gif_images_together = 2;

// The same for count images at once, each its pixels[i] of pixel_counts[i]
// bytes, row after row, its codes appended to *outs[i]; an image of no pixels
// gets none. The same bytes as one image at a time, in less time: the
// processor overlaps the work of images that do not wait on each other.
void gif_append_lzw_together(std::string* const* outs, const uint8_t* const* pixels, const size_t* pixel_counts,
                             size_t count);
