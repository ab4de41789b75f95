// The GIF writer's own LZW encoder against giflib's, and the quick changed
// area against the pixel-by-pixel one.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/run_demo.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "record/gif_file.h"
#include "record/picture_change.h"
#include "pc/pc.h"
#include "pc/start_run.h"
#include "support/test_support.h"
#include "vga/fades.h"

namespace {

// Bytes in one picture at one byte per pixel. It sizes the index buffers here and the copy out of
// video_memory.
constexpr int32_t pixel_count = display_width * display_height;

// A linear congruential step on the caller's state, so a fixed seed gives the same pictures on
// each run. Modulo 2^32 the low bits of such a generator repeat soonest, and bit 0 merely
// alternates. The shift drops the lowest eight and leaves 24 bits, which callers reduce with % or
// a cast.
uint32_t next_random(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// ---- LZW -----------------------------------------------------------------------

struct Image {
  const char* name;
  // stride is the step in bytes from one row to the next and may exceed width, so a rectangle can
  // be read straight out of a wider picture.
  int32_t width, height, stride;
  std::vector<uint8_t> pixels;  // height rows of stride bytes
};

// giflib's write callback. UserData is the pointer handed to EGifOpen, here the output string,
// which must outlive the open file. giflib takes a count other than length as a failed write, so
// the full length is returned.
int append_to_string(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

// The cursor that DGifOpen carries as UserData. It borrows the string, which must stay alive and
// unchanged while the file is decoded.
struct ReadPosition {
  const std::string* bytes;
  size_t at;
};

// giflib's read callback. It hands out at most what is left: with 10 bytes left and 16 asked for,
// it copies 10 and returns 10. At the end it returns 0, and giflib reports the short read as an
// error instead of running past the string.
int read_from_string(GifFileType* gif, GifByteType* into, int length) {
  auto* position = static_cast<ReadPosition*>(gif->UserData);
  const size_t left = position->bytes->size() - position->at;
  const size_t taken = left < static_cast<size_t>(length) ? left : static_cast<size_t>(length);
  std::memcpy(into, position->bytes->data() + position->at, taken);
  position->at += taken;
  return static_cast<int>(taken);
}

// A whole GIF of the image as giflib writes it, under a grey ramp.
std::string giflib_file(const Image& image) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_to_string, &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (gif == nullptr) return out;
  GifColorType ramp[256];
  for (int entry = 0; entry < 256; ++entry) ramp[entry] = {uint8_t(entry), uint8_t(entry), uint8_t(entry)};
  // giflib copies the map into the screen description, so this one stays ours and is freed below.
  // Its 256 entries fix the LZW code size at 8 bits, whatever values the image uses.
  ColorMapObject* map = GifMakeMapObject(256, ramp);
  EXPECT_EQ(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map), GIF_OK);
  // The nullptr means no local colour table. The image then uses the global one, and
  // giflib_image_data counts on there being nothing between the descriptor and the code size byte.
  EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr), GIF_OK);
  std::vector<GifPixelType> row(image.width);
  for (int32_t y = 0; y < image.height; ++y) {
    // EGifPutLine wants non-const pixels, so it gets a copy of the row. Taking width bytes at each
    // multiple of stride also leaves out what lies beside a rectangle.
    std::memcpy(row.data(), &image.pixels[y * image.stride], image.width);
    EXPECT_EQ(EGifPutLine(gif, row.data(), image.width), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK) << GifErrorString(error);
  GifFreeMapObject(map);
  return out;
}

// Where the image's code stream starts in a file giflib wrote: after the
// header, the global table, the image descriptor and the code size byte.
constexpr size_t giflib_image_data = 6 + 7 + 768 + 10 + 1;

// Decodes a file that must hold exactly one image and returns its indices without padding. When
// giflib cannot read it, this records a test failure and returns an empty vector.
std::vector<uint8_t> decoded(const std::string& file) {
  ReadPosition position{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&position, read_from_string, &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (gif == nullptr) return {};
  std::vector<uint8_t> pixels;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
    const SavedImage& image = gif->SavedImages[0];
    // RasterBits belongs to gif and is freed by DGifCloseFile, so the pixels are copied out before
    // the close.
    pixels.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
  } else {
    ADD_FAILURE() << "cannot decode: " << GifErrorString(gif->Error);
  }
  DGifCloseFile(gif, &error);
  return pixels;
}

// The image as a decoder returns it, with the rows packed and the rest of each stride left out.
// The 101 by 77 rectangle gives 7777 bytes.
std::vector<uint8_t> rows_of(const Image& image) {
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < image.height; ++y) {
    rows.insert(rows.end(), &image.pixels[y * image.stride], &image.pixels[y * image.stride] + image.width);
  }
  return rows;
}

Image picture(const char* name, int32_t width, int32_t height) {
  return Image{name, width, height, width, std::vector<uint8_t>(width * height, 0)};
}

// What the viewer draws: the capacity sample after a few loop frames.
std::vector<uint8_t> drawn_frame() {
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10");
  start_run(nullptr, -1);
  start_frames_without_display(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  for (int frame = 0; frame < 40; ++frame) draw_next_frame();
  return std::vector<uint8_t>(video_memory, video_memory + pixel_count);
}

// Builds the LZW inputs, from degenerate shapes to pictures that strain the dictionary. The random
// state runs on from noise into mixed, so a random image added between them changes the data of
// mixed.
std::vector<Image> images() {
  std::vector<Image> table;
  table.push_back(picture("blank", display_width, display_height));
  Image one = picture("one pixel", 1, 1);
  one.pixels[0] = 200;
  table.push_back(one);
  Image row = picture("one row", display_width, 1);
  for (int32_t x = 0; x < display_width; ++x) row.pixels[x] = static_cast<uint8_t>(x / 3);
  table.push_back(row);
  Image column = picture("one column", 1, display_height);
  // Steps of 7 modulo 256, so neighbours differ: y = 36 gives 252 and y = 37 gives 3.
  for (int32_t y = 0; y < display_height; ++y) column.pixels[y] = static_cast<uint8_t>(y * 7);
  table.push_back(column);
  // Random bytes fill the dictionary many times over: clear codes.
  Image noise = picture("noise", display_width, display_height);
  uint32_t state = 99;
  for (uint8_t& pixel : noise.pixels) pixel = static_cast<uint8_t>(next_random(state));
  table.push_back(noise);
  Image gradient = picture("gradient", display_width, display_height);
  // Column plus row, modulo 256: each row repeats the one above shifted left by a pixel, so the
  // encoder meets known strings at new places.
  for (int32_t i = 0; i < pixel_count; ++i) gradient.pixels[i] = static_cast<uint8_t>(i % display_width + i / display_width);
  table.push_back(gradient);
  // Runs of every length up to thousands, so codes reach 12 bits on one colour.
  Image runs = picture("long runs", display_width, display_height);
  // The inner loop advances i, while run and colour grow by one per run: one pixel of 0, two of 1,
  // three of 2. The colour wraps after 255, and the second test on i cuts the last run at the
  // picture's end.
  for (int32_t i = 0, run = 1, colour = 0; i < pixel_count; ++run, ++colour) {
    for (int32_t j = 0; j < run && i < pixel_count; ++j) runs.pixels[i++] = static_cast<uint8_t>(colour);
  }
  table.push_back(runs);
  // Runs of the first pixel's value, of any length and across rows, among
  // noise that fills the table, so it starts again inside runs too.
  Image mixed = picture("runs of the first pixel among noise", display_width, display_height);
  for (int32_t i = 0; i < pixel_count;) {
    const int32_t run = static_cast<int32_t>(next_random(state) % 700);
    for (int32_t j = 0; j < run && i < pixel_count; ++j) mixed.pixels[i++] = 0;
    const int32_t noisy = static_cast<int32_t>(next_random(state) % 300);
    for (int32_t j = 0; j < noisy && i < pixel_count; ++j) mixed.pixels[i++] = static_cast<uint8_t>(next_random(state));
  }
  table.push_back(mixed);
  // The first pixel is not the background: runs of it are rare, those of 0 long.
  Image other = mixed;
  other.name = "a first pixel unlike the rest";
  other.pixels[0] = 77;
  table.push_back(other);
  const std::vector<uint8_t> frame = drawn_frame();
  table.push_back(Image{"a recorded frame", display_width, display_height, display_width, frame});
  // As the recorder encodes a changed area: a rectangle inside the whole picture.
  Image inside{"a rectangle of a recorded frame", 101, 77, display_width, frame};
  // Erasing 61 rows and 110 pixels puts column 110 of row 61 at pixels[0]. The stride stays
  // display_width, so the following rows begin at column 110 as well.
  inside.pixels.erase(inside.pixels.begin(), inside.pixels.begin() + 61 * display_width + 110);
  table.push_back(inside);
  return table;
}

// Two separate checks: the same bytes as giflib, and a decode by giflib back to the pixels. An
// encoder that sends a clear code at another moment could still pass the second but would fail the
// first.
TEST(GifLzw, CodesAsGiflibDoesAndDecodesToThePixels) {
  for (const Image& image : images()) {
    SCOPED_TRACE(image.name);
    const std::string reference = giflib_file(image);
    // Guards the substr below: without room for a code byte and the trailer, its unsigned length
    // could wrap round.
    ASSERT_GT(reference.size(), giflib_image_data + 1);
    // The byte at offset 791, just before the stream. gif_append_lzw is given no code size, so the
    // two streams are comparable only while giflib uses 8.
    ASSERT_EQ(static_cast<uint8_t>(reference[giflib_image_data - 1]), 8) << "giflib's code size";
    // Its code stream runs to the trailer, the file's last byte.
    const std::string giflib_codes = reference.substr(giflib_image_data, reference.size() - giflib_image_data - 1);

    std::string ours;
    gif_append_lzw(ours, image.pixels.data(), image.width, image.height, image.stride);
    // Comparing inside EXPECT_TRUE prints only the two sizes on a mismatch, not both binary
    // streams.
    EXPECT_TRUE(ours == giflib_codes) << ours.size() << " bytes against giflib's " << giflib_codes.size();

    // Ours in giflib's file, read back by giflib.
    const std::string file = reference.substr(0, giflib_image_data) + ours + "\x3B";
    EXPECT_TRUE(decoded(file) == rows_of(image));
  }
}

// The images compressed together give each the bytes it gets alone: the table's
// images in turn, with others before and after them, images of no pixels among
// them, and the areas a recording of the capacity sample compresses.
std::vector<std::string> alone_and_together(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<std::string> together(images.size(), "kept");
  std::vector<std::string*> outs;
  std::vector<const uint8_t*> pixels;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < images.size(); ++i) {
    outs.push_back(&together[i]);
    pixels.push_back(images[i].data());
    sizes.push_back(images[i].size());
  }
  gif_append_lzw_together(outs.data(), pixels.data(), sizes.data(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    std::string alone = "kept";
    if (!images[i].empty()) gif_append_lzw(alone, images[i].data(), static_cast<int32_t>(images[i].size()), 1, 0);
    EXPECT_TRUE(together[i] == alone) << "image " << i << " of " << images.size() << ": " << together[i].size()
                                      << " bytes against " << alone.size();
  }
  return together;
}

TEST(GifLzw, ImagesCompressedTogetherAreAsAlone) {
  std::vector<std::vector<uint8_t>> table;
  for (const Image& image : images()) table.push_back(rows_of(image));
  for (size_t count = 1; count <= 5; ++count) {
    for (size_t first = 0; first < table.size(); ++first) {
      std::vector<std::vector<uint8_t>> chosen;
      for (size_t i = 0; i < count; ++i) chosen.push_back(table[(first + i * 3) % table.size()]);
      SCOPED_TRACE("from " + std::to_string(first) + ", " + std::to_string(count) + " images");
      alone_and_together(chosen);
      chosen.insert(chosen.begin() + static_cast<ptrdiff_t>(count / 2), std::vector<uint8_t>{});
      alone_and_together(chosen);
    }
  }
  alone_and_together({});
  alone_and_together({{}, {}});

  // Each second frame's area over the object now and before, as the recorder gives them.
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10");
  start_run(nullptr, -1);
  start_frames_without_display(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  std::vector<std::vector<uint8_t>> areas;
  for (int frame = 0; frame < 512; ++frame) {
    draw_next_frame();
    if (frame % 2 == 0) continue;
    const ScreenBox box = frame_box;
    if (box.top > box.bottom || box.left > box.right) continue;
    std::vector<uint8_t> area;
    for (int32_t y = box.top; y <= box.bottom; ++y) {
      area.insert(area.end(), video_memory + y * display_width + box.left, video_memory + y * display_width + box.right + 1);
    }
    areas.push_back(std::move(area));
  }
  ASSERT_GT(areas.size(), 200u);
  const std::vector<std::string> codes = alone_and_together(areas);
  // And read back by giflib, one of them.
  const Image image{"an area", static_cast<int32_t>(areas[7].size()), 1, static_cast<int32_t>(areas[7].size()), areas[7]};
  const std::string reference = giflib_file(image);
  EXPECT_TRUE(decoded(reference.substr(0, giflib_image_data) + codes[7].substr(4) + "\x3B") == areas[7]);
}

// ---- Changed area ----------------------------------------------------------------

struct Pictures {
  // One byte per pixel, and 768 bytes for 256 colours of three levels. All four start at zero, so
  // a fresh pair is equal and a test sets only what should differ.
  std::vector<uint8_t> before_indices = std::vector<uint8_t>(pixel_count, 0);
  std::vector<uint8_t> before_colours = std::vector<uint8_t>(768, 0);
  std::vector<uint8_t> after_indices = std::vector<uint8_t>(pixel_count, 0);
  std::vector<uint8_t> after_colours = std::vector<uint8_t>(768, 0);
};

// Holds changed_area to the pixel-by-pixel changed_area_plain. The bounds are compared only when
// the plain one finds a change, so an empty area may carry any bounds.
void expect_same_area(const Pictures& p, const std::string& what) {
  const ChangedArea plain =
      changed_area_plain(p.before_indices.data(), p.before_colours.data(), p.after_indices.data(), p.after_colours.data());
  const ChangedArea quick =
      changed_area(p.before_indices.data(), p.before_colours.data(), p.after_indices.data(), p.after_colours.data());
  EXPECT_EQ(quick.empty(), plain.empty()) << what;
  if (!plain.empty()) {
    EXPECT_EQ(quick.left, plain.left) << what;
    EXPECT_EQ(quick.top, plain.top) << what;
    EXPECT_EQ(quick.right, plain.right) << what;
    EXPECT_EQ(quick.bottom, plain.bottom) << what;
  }
}

// A palette drawn from a few colours, so most colours repeat under other indices.
std::vector<uint8_t> repeating_palette(uint32_t& state, int32_t colours) {
  std::vector<uint8_t> choices(colours * 3);
  for (uint8_t& level : choices) level = static_cast<uint8_t>(next_random(state));
  std::vector<uint8_t> palette(768);
  for (int32_t entry = 0; entry < 256; ++entry) {
    // % and * group from the left, so this is (random % colours) * 3, the start of a whole colour:
    // with 4 colours, 10 gives 2 * 3 = 6. colours must be at least 1.
    std::memcpy(&palette[entry * 3], &choices[next_random(state) % colours * 3], 3);
  }
  return palette;
}

TEST(ChangedArea, QuickIsThePlainOneOnRandomPictures) {
  uint32_t state = 7;
  for (int trial = 0; trial < 300; ++trial) {
    Pictures p;
    // 1 to 12 colours spread over 1 to 256 indices make different indices share a colour, where
    // comparing indices alone would report too much.
    const int32_t colours = 1 + static_cast<int32_t>(next_random(state) % 12);
    const int32_t indices = 1 + static_cast<int32_t>(next_random(state) % 256);
    p.before_colours = repeating_palette(state, colours);
    // Half under one palette, half under another (a fade step), some equal by chance.
    p.after_colours = trial % 2 == 0 ? p.before_colours : repeating_palette(state, colours);
    for (uint8_t& index : p.before_indices) index = static_cast<uint8_t>(next_random(state) % indices);
    p.after_indices = p.before_indices;
    // A rectangle of new indices, of any size, maybe none.
    const int32_t left = next_random(state) % display_width, top = next_random(state) % display_height;
    // right and bottom are exclusive, and the + 1 lets them reach the border. For left =
    // display_width - 1 the width is random % 2, so 0 or 1, and right is at most display_width.
    const int32_t right = left + next_random(state) % (display_width - left + 1);
    const int32_t bottom = top + next_random(state) % (display_height - top + 1);
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = left; x < right; ++x) {
        // This may draw the old index or another of the same colour, so the true area can be
        // smaller than the rectangle. That is why the plain function, not the rectangle, gives the
        // expected result.
        p.after_indices[y * display_width + x] = static_cast<uint8_t>(next_random(state) % indices);
      }
    }
    expect_same_area(p, "trial " + std::to_string(trial));
  }
}

TEST(ChangedArea, OnePixelAtEveryBorderAndCorner) {
  uint32_t state = 11;
  std::vector<std::pair<int32_t, int32_t>> places;
  for (int32_t x = 0; x < display_width; ++x) {
    places.push_back({x, 0});
    places.push_back({x, display_height - 1});
  }
  for (int32_t y = 0; y < display_height; ++y) {
    places.push_back({0, y});
    places.push_back({display_width - 1, y});
    // y % 9 runs through columns 7 to 15 here and the last nine columns below, so the change falls
    // on every offset within an 8-pixel step.
    places.push_back({7 + y % 9, y});  // beside the 8-pixel steps
    places.push_back({display_width - 9 + y % 9, y});
  }
  for (const bool fade : {false, true}) {
    Pictures p;
    // Red equals the index, so all 256 colours differ and a changed index is a visible change.
    for (int32_t entry = 0; entry < 256; ++entry) p.before_colours[entry * 3] = static_cast<uint8_t>(entry);
    p.after_colours = p.before_colours;
    if (fade) p.after_colours[200 * 3 + 1] = 1;  // a colour no pixel shows
    // Indices are 0 to 99 and the change below adds 1, so none passes 100. Colour 200 stays unused
    // in the fade, and the addition cannot wrap.
    for (uint8_t& index : p.before_indices) index = static_cast<uint8_t>(next_random(state) % 100);
    for (const auto& [x, y] : places) {
      p.after_indices = p.before_indices;
      uint8_t& pixel = p.after_indices[y * display_width + x];
      pixel = static_cast<uint8_t>(pixel + 1);
      const std::string what = std::to_string(x) + ", " + std::to_string(y) + (fade ? " in a fade" : "");
      expect_same_area(p, what);
      const ChangedArea area = changed_area(p.before_indices.data(), p.before_colours.data(), p.after_indices.data(),
                                            p.after_colours.data());
      // Checked against the known pixel too, since both functions could agree on a wrong area. The
      // bounds end one past it: pixel 8, 3 gives 8 to 9 and 3 to 4.
      EXPECT_TRUE(area.left == x && area.right == x + 1 && area.top == y && area.bottom == y + 1) << what;
    }
  }
}

TEST(ChangedArea, ColoursDecideNotIndices) {
  struct Case {
    const char* name;
    bool indices_change;   // every pixel of the middle band gets another index
    bool same_colour;      // ... of the same colour
    bool palette_changes;  // the colour under the band's index changes
    bool expect_changed;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false},
      {"other indices, the same colour", true, true, false, false},
      {"other indices, other colours", true, false, false, true},
      {"equal indices, a new colour", false, false, true, true},
      {"other indices of the same colour in a fade that keeps it", true, true, true, false},
  };
  for (const Case& c : cases) {
    Pictures p;
    // Blue equals the index until entry 9 is given 5's blue below. After that 5 and 9 look the
    // same and 6 does not.
    for (int32_t entry = 0; entry < 256; ++entry) p.before_colours[entry * 3 + 2] = static_cast<uint8_t>(entry);
    p.before_colours[9 * 3 + 2] = 5;  // 9 looks as 5 does
    std::fill(p.before_indices.begin() + 50 * display_width, p.before_indices.begin() + 60 * display_width, 5);
    p.after_indices = p.before_indices;
    p.after_colours = p.before_colours;
    if (c.indices_change) {
      std::fill(p.after_indices.begin() + 50 * display_width, p.after_indices.begin() + 60 * display_width,
                c.same_colour ? 9 : 6);
    }
    if (c.palette_changes) {
      if (c.indices_change) {
        // The new palette has red 40 in both 5 and 9, the old one only in 5. The band goes from
        // old 5 to new 9, both (40, 0, 5), and so looks the same, although entry 9 itself changed
        // from (0, 0, 5).
        p.after_colours[9 * 3] = p.after_colours[5 * 3] = 40;  // both change alike: before 5, after 9
        p.before_colours[5 * 3] = 40;
      } else {
        p.after_colours[5 * 3] = 40;
      }
    }
    expect_same_area(p, c.name);
    const ChangedArea area = changed_area(p.before_indices.data(), p.before_colours.data(), p.after_indices.data(),
                                          p.after_colours.data());
    EXPECT_EQ(!area.empty(), c.expect_changed) << c.name;
    if (c.expect_changed) {
      EXPECT_TRUE(area.left == 0 && area.right == display_width && area.top == 50 && area.bottom == 60) << c.name;
    }
  }
}

TEST(ChangedArea, QuickIsThePlainOneOnRecordedFrames) {
  // Successive frames of the viewer under the builtin palette and under a fade step of it.
  const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/objects/torus.v10");
  start_run(nullptr, -1);
  start_frames_without_display(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  Pictures p;
  for (int32_t j = 0; j < 768; ++j) p.before_colours[j] = static_cast<uint8_t>((builtin_palette[j] * 255 + 31) / 63);
  for (int frame = 0; frame < 30; ++frame) {
    draw_next_frame();
    p.before_indices = p.after_indices;
    p.after_indices.assign(video_memory, video_memory + pixel_count);
    p.after_colours = p.before_colours;
    expect_same_area(p, "frame " + std::to_string(frame));
    for (int32_t j = 0; j < 768; ++j) p.after_colours[j] = static_cast<uint8_t>(p.before_colours[j] * 3 / 4);
    expect_same_area(p, "frame " + std::to_string(frame) + " in a fade");
  }
}

}  // namespace
