// Pictures for graphics terminals: the sixel and kitty encoders decoded back
// to indices and colours, the DAC levels through sixel percent, the probe's
// parser over answers recorded from real terminals, tmux wrapping and the
// picture's scale and place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/graphics/answer_split.h"
#include "host/terminal/graphics/kitty_encoder.h"
#include "host/terminal/graphics/passthrough.h"
#include "host/terminal/graphics/picture_change.h"
#include "host/terminal/graphics/picture_scale.h"
#include "host/terminal/graphics/sixel_encoder.h"
#include "host/terminal/graphics/terminal_probe.h"
#include "support/recorded_media.h"
#include "support/terminal_pictures.h"
#include "support/test_support.h"

namespace {

// Encodes small paletted pictures of 320 by 200 as sixel and as kitty PNG commands at scales 1 to
// 3, then reads the bytes back with decoders written here and compares them with what the picture
// builders put in. scaled_indices supplies the expected pixels for both encoders, so the two round
// trips are held to the same picture. The decoders do not assert; they hand back a fault text or
// an ok flag, which a test has to check before it indexes the pixels. The remaining tests feed
// tables of inputs and recorded answers to the probe's parser, and tables of sizes to the
// placement code. Each test builds its own pictures and output strings, so the tests can run in
// any order.
constexpr int32_t width = 320;
constexpr int32_t height = 200;

struct Picture {
  // One byte for each pixel, row after row, 64000 in all. The vector is spelled out with
  // parentheses because braces would be read as a list of two values instead of a count and a
  // fill.
  std::vector<uint8_t> indices = std::vector<uint8_t>(width * height, 0);
  // 256 entries of red, green and blue, three bytes each, in the order in which the PNG palette is
  // read back.
  std::vector<uint8_t> colours = std::vector<uint8_t>(768, 0);
};

// Every colour distinct in each component, so a swapped entry shows.
std::vector<uint8_t> distinct_colours() {
  std::vector<uint8_t> colours(768);
  for (int32_t entry = 0; entry < 256; ++entry) {
    colours[entry * 3] = static_cast<uint8_t>(entry);
    colours[entry * 3 + 1] = static_cast<uint8_t>(255 - entry);
    // The cast keeps the product modulo 256. Since 7 is odd, no two entries meet: entry 36 gives
    // 252 and entry 37 gives 259, kept as 3.
    colours[entry * 3 + 2] = static_cast<uint8_t>(entry * 7);
  }
  return colours;
}

Picture blank_picture() {
  Picture picture;
  picture.colours = distinct_colours();
  return picture;
}

Picture corner_pixels() {
  Picture picture = blank_picture();
  // The rest of the picture stays at index 0, so a lost or shifted edge column or row shows at
  // once. 255 in the last pixel also tries the highest register.
  picture.indices[0] = 1;
  picture.indices[width - 1] = 2;
  picture.indices[(height - 1) * width] = 3;
  picture.indices[height * width - 1] = 255;
  return picture;
}

// All 256 indices in every row, and rows that are not multiples of six apart.
Picture all_indices() {
  Picture picture = blank_picture();
  // A row is 320 wide, more than 256, so the cast wraps and the row still holds each index. Row y
  // starts at 3y modulo 256: row 1 starts at 3, row 86 at 258, kept as 2.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) picture.indices[y * width + x] = static_cast<uint8_t>(x + y * 3);
  return picture;
}

Picture recorded_frame() {
  const PngImage image = read_png(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_graphics/torus-frame-30.png");
  Picture picture;
  // The sizes are checked before anything is copied, because the encoders get bare pointers and
  // the tests index 64000 pixels and 768 colour bytes.
  if (image.indices.size() == picture.indices.size() && image.palette.size() == 768) {
    picture.indices = image.indices;
    picture.colours = image.palette;
  } else {
    // ADD_FAILURE rather than an ASSERT, which would need a function returning void. The test is
    // marked as failed and goes on with the picture of zeros.
    ADD_FAILURE() << "the recorded frame is missing";
  }
  return picture;
}

struct NamedPicture {
  const char* name;
  Picture picture;
};

std::vector<NamedPicture> pictures() {
  // Built anew on each call, which reads the recorded frame from the disk again.
  return {{"blank", blank_picture()},
          {"corner pixels", corner_pixels()},
          {"all indices", all_indices()},
          {"recorded frame", recorded_frame()}};
}

// The picture as the terminal should show it at k: every pixel a k x k block.
std::vector<uint8_t> scaled_indices(const Picture& picture, int32_t k) {
  std::vector<uint8_t> scaled(static_cast<size_t>(width * k * height * k));
  // The division by k comes first in y / k * width, so it picks a source row before turning it
  // into an offset. At k 2 the target pixel x 5, y 3 comes from column 2 of row 1, which is index
  // 322.
  for (int32_t y = 0; y < height * k; ++y)
    for (int32_t x = 0; x < width * k; ++x) scaled[y * width * k + x] = picture.indices[y / k * width + x / k];
  return scaled;
}

// A colour as a sixel terminal holds it: its three percents in one number.
int32_t percent_colour(const uint8_t* colours, int32_t entry) {
  return sixel_percent(colours[entry * 3]) << 16 | sixel_percent(colours[entry * 3 + 1]) << 8 |
         sixel_percent(colours[entry * 3 + 2]);
}

int32_t register_colour(const SixelImage& image, int32_t number) {
  return image.percent[number][0] << 16 | image.percent[number][1] << 8 | image.percent[number][2];
}

// The scaled picture in the colours a sixel terminal shows.
std::vector<int32_t> scaled_percent_colours(const Picture& picture, int32_t k) {
  const std::vector<uint8_t> indices = scaled_indices(picture, k);
  std::vector<int32_t> shown(indices.size());
  for (size_t i = 0; i < indices.size(); ++i) shown[i] = percent_colour(picture.colours.data(), indices[i]);
  return shown;
}

// Every pixel painted with a register defined in the image, holding the
// pixel's colour; registers only for the colours the picture uses.
TEST(SixelEncoder, EveryPictureAtEveryScaleDecodesToItsScaledColours) {
  for (const NamedPicture& named : pictures()) {
    for (int32_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(std::string(named.name) + " at k " + std::to_string(k));
      std::string out;
      sixel_picture(named.picture.indices.data(), named.picture.colours.data(), k, out);
      const SixelImage image = decode_sixel(out);
      ASSERT_EQ(image.fault, "");
      ASSERT_EQ(image.width, width * k);
      ASSERT_EQ(image.height, height * k);
      EXPECT_FALSE(image.ends_on_new_line);
      bool in_picture[256] = {};
      for (const uint8_t entry : named.picture.indices) in_picture[entry] = true;
      int32_t defined = 0, used = 0;
      for (int32_t entry = 0; entry < 256; ++entry) {
        defined += image.defined[entry];
        used += in_picture[entry];
      }
      EXPECT_EQ(defined, used);
      const std::vector<int32_t> expected = scaled_percent_colours(named.picture, k);
      int32_t wrong = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        const int32_t painted = image.pixels[i];
        wrong += painted < 0 || !image.defined[painted] || register_colour(image, painted) != expected[i];
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Consecutive pictures of the turning torus, as the terminal view gets them.
std::vector<Picture> recorded_run() {
  std::vector<Picture> run;
  for (int32_t frame = 60; frame <= 71; ++frame) {
    const PngImage image = read_png(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_graphics/torus-run/frame-000" +
                                    std::to_string(frame) + ".png");
    Picture picture;
    if (image.indices.size() != picture.indices.size() || image.palette.size() != 768) {
      ADD_FAILURE() << "recorded frame " << frame << " is missing";
      return run;
    }
    picture.indices = image.indices;
    picture.colours = image.palette;
    run.push_back(picture);
  }
  return run;
}

// Drawn over the picture shown, at the window's place: the next picture, exact,
// at every scale and cell size. Every pixel of the window is set: mlterm shows
// its own background, not the picture before, through an image's unset pixels.
TEST(SixelEncoder, AChangeDrawnOverThePictureShownGivesTheNextPictureExactly) {
  const std::vector<Picture> run = recorded_run();
  ASSERT_GE(run.size(), 2u);
  const struct {
    int32_t k, cell_width, cell_height;
  } cases[] = {{1, 8, 16}, {2, 6, 13}, {3, 9, 18}, {3, 7, 15}, {3, 6, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "k = " << c.k << ", cells " << c.cell_width << "x" << c.cell_height);
    std::vector<int32_t> screen = scaled_percent_colours(run[0], c.k);
    const int32_t screen_width = width * c.k;
    for (size_t i = 1; i < run.size(); ++i) {
      SCOPED_TRACE(i);
      const PictureRect changed = changed_rectangle(run[i - 1].indices.data(), run[i].indices.data());
      const PixelWindow window =
          window_at_row_start(cell_window(changed, c.k, c.cell_width, c.cell_height), c.k, c.cell_height);
      ASSERT_GT(window.width, 0);
      EXPECT_EQ(window.left % c.cell_width, 0);
      EXPECT_EQ(window.top % c.cell_height, 0);
      EXPECT_LE(window.left + window.width, screen_width);
      std::string out;
      sixel_window(run[i].indices.data(), run[i].colours.data(), c.k, window, out);
      const SixelImage image = decode_sixel(out);
      ASSERT_EQ(image.fault, "");
      ASSERT_EQ(image.width, window.width);
      ASSERT_EQ(image.height, window.height);
      for (int32_t y = 0; y < window.height; ++y) {
        for (int32_t x = 0; x < window.width; ++x) {
          const int32_t painted = image.pixels[y * window.width + x];
          ASSERT_GE(painted, 0) << "unset at " << x << "," << y;
          ASSERT_TRUE(image.defined[painted]) << painted;
          screen[(window.top + y) * screen_width + window.left + x] = register_colour(image, painted);
        }
      }
      ASSERT_TRUE(screen == scaled_percent_colours(run[i], c.k)) << "not the next picture";
    }
  }
}

// No change: no window; a change in one pixel: the cells around it.
TEST(PictureChange, TheWindowCoversTheChangedPixelsInWholeCells) {
  Picture before = blank_picture();
  Picture after = blank_picture();
  EXPECT_EQ(cell_window(changed_rectangle(before.indices.data(), after.indices.data()), 3, 9, 18).width, 0);
  after.indices[7 * width + 319] = 5;
  after.indices[150 * width + 100] = 5;
  const PictureRect changed = changed_rectangle(before.indices.data(), after.indices.data());
  EXPECT_EQ(changed.left, 100);
  EXPECT_EQ(changed.right, 320);
  EXPECT_EQ(changed.top, 7);
  EXPECT_EQ(changed.bottom, 151);
  // 300..960 across in cells of 9: from 297 to the picture's edge; 21..453 down in cells of 18: 18..468.
  const PixelWindow window = cell_window(changed, 3, 9, 18);
  EXPECT_EQ(window.left, 297);
  EXPECT_EQ(window.width, 960 - 297);
  EXPECT_EQ(window.top, 18);
  EXPECT_EQ(window.height, 468 - 18);
}

// The window's top goes up whole cells to the first cell row that starts a
// scaled picture row: with cells of 13 at k = 3, rows 13 and 26 go to 0, 52
// and 65 to 39; the bottom stays where it was.
TEST(PictureChange, TheWindowStartsAtAScaledRowsStart) {
  const struct {
    int32_t k, cell_height, top, moved_top;
  } cases[] = {{3, 13, 0, 0}, {3, 13, 13, 0}, {3, 13, 26, 0}, {3, 13, 39, 39}, {3, 13, 52, 39},
               {3, 13, 65, 39}, {3, 18, 36, 36}, {2, 13, 13, 0},  {2, 13, 26, 26}, {1, 13, 13, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "k = " << c.k << ", cells " << c.cell_height << " high, top " << c.top);
    const PixelWindow window{6, c.top, 60, 120};
    const PixelWindow moved = window_at_row_start(window, c.k, c.cell_height);
    EXPECT_EQ(moved.top, c.moved_top);
    EXPECT_EQ(moved.top + moved.height, window.top + window.height);
    EXPECT_EQ(moved.left, window.left);
    EXPECT_EQ(moved.width, window.width);
  }
  EXPECT_EQ(window_at_row_start(PixelWindow{}, 3, 13).width, 0) << "no window stays none";
}

TEST(SixelEncoder, RunsOfOneColourAreRepeatedNotSpelledOut) {
  const Picture blank = blank_picture();
  std::string out;
  sixel_picture(blank.indices.data(), blank.colours.data(), 2, out);
  // 67 bands of one register, each one repeat across the width; the last one 4 rows high.
  EXPECT_NE(out.find("#0!640~-"), std::string::npos);
  // 400 rows are 66 bands of six and 4 rows over, so the last sixel has its lower four bits set:
  // '?' plus 15 is 'N'. The terminator follows directly, without a new line.
  EXPECT_NE(out.find("#0!640N\x1b\\"), std::string::npos);
  // A definition takes at most 18 bytes, so 256 of them take 4608, and 67 bands of 8 bytes add
  // 536. Spelled out, the bands alone would take 67 times 640 bytes.
  EXPECT_LT(out.size(), 6000u);
}

// The terminal turns percent into 8 bits by rounding or by truncating; a
// screenshot's 8-bit value is then taken back to the nearest 6-bit level.
TEST(SixelEncoder, EveryDacLevelComesBackThroughPercentInEitherRounding) {
  std::vector<int32_t> seen;
  for (int32_t level = 0; level < 64; ++level) {
    SCOPED_TRACE(level);
    // The 6-bit level widened to 8 bits with rounding: level 1 gives 286 / 63, which is 4, and
    // level 32 gives 8191 / 63, which is 130.
    const int32_t widened = (level * 255 + 31) / 63;
    const int32_t percent = sixel_percent(widened);
    ASSERT_GE(percent, 0);
    ASSERT_LE(percent, 100);
    // Rounded first, then truncated. For level 32 only 51 percent passes: it shows as 130 both
    // ways, and 130 goes back to 32. 50 percent truncates to 127, which is level 31, and 52 shows
    // as 133 or 132, both level 33.
    for (const int32_t shown : {(percent * 255 + 50) / 100, percent * 255 / 100}) {
      EXPECT_EQ((shown * 63 + 127) / 255, level) << shown;
    }
    for (const int32_t other : seen) EXPECT_NE(other, percent);
    seen.push_back(percent);
  }
  EXPECT_EQ(sixel_percent(0), 0);
  EXPECT_EQ(sixel_percent(255), 100);
}

// The kitty commands read back: the first chunk's keys, the chunks' sizes and
// the PNG they carry.
struct KittyCommands {
  std::string fault;
  std::string first_keys;
  // One entry for each command after the first, so it is one shorter than chunk_sizes.
  std::vector<std::string> later_keys;
  // Counted in base64 characters, not in the PNG bytes they stand for.
  std::vector<size_t> chunk_sizes;
  std::string payload;
};

// Cuts the output at each terminator and requires a semicolon in each command, so it reads
// transmissions but reports a command without a payload, such as a delete, as cut off.
KittyCommands split_kitty(const std::string& bytes) {
  KittyCommands commands;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 3, "\x1b_G") != 0) {
      commands.fault = "not a graphics command at " + std::to_string(at);
      return commands;
    }
    const size_t end = bytes.find("\x1b\\", at);
    const size_t semicolon = bytes.find(';', at);
    // When no semicolon is left, find returns npos, which is larger than any end, so this one
    // comparison also covers that case.
    if (end == std::string::npos || semicolon > end) {
      commands.fault = "a command cut off";
      return commands;
    }
    const std::string keys = bytes.substr(at + 3, semicolon - at - 3);
    (commands.chunk_sizes.empty() ? commands.first_keys : commands.later_keys.emplace_back()) = keys;
    // Added only after the keys are stored, because the choice between first and later keys asks
    // whether this list is still empty. In "\x1b_Ga=d;AB\x1b\\" the semicolon is at 6 and the
    // terminator at 9, which makes the size 2.
    commands.chunk_sizes.push_back(end - semicolon - 1);
    commands.payload += bytes.substr(semicolon + 1, end - semicolon - 1);
    at = end + 2;
  }
  return commands;
}

// A decoded PNG's pixels in RGB, and a window of a picture as a terminal should show it at k.
std::vector<uint8_t> decoded_rgb(const DecodedPng& decoded) {
  std::vector<uint8_t> rgb;
  for (const uint8_t index : decoded.indices) {
    if (3u * index + 2 >= decoded.palette.size()) return {};
    rgb.insert(rgb.end(), decoded.palette.begin() + 3 * index, decoded.palette.begin() + 3 * index + 3);
  }
  return rgb;
}

std::vector<uint8_t> scaled_rgb(const Picture& picture, const PictureRect& window, int32_t k) {
  std::vector<uint8_t> rgb;
  for (int32_t y = window.top * k; y < window.bottom * k; ++y) {
    for (int32_t x = window.left * k; x < window.right * k; ++x) {
      const uint8_t* colour = &picture.colours[picture.indices[y / k * width + x / k] * 3];
      rgb.insert(rgb.end(), colour, colour + 3);
    }
  }
  return rgb;
}

TEST(KittyEncoder, EveryPictureAtEveryScaleDecodesToItsScaledColours) {
  for (const NamedPicture& named : pictures()) {
    for (int32_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(std::string(named.name) + " at k " + std::to_string(k));
      std::string png;
      ASSERT_TRUE(kitty_png(named.picture.indices.data(), named.picture.colours.data(), k, png));
      std::string out;
      kitty_transmit(png, 7, out);

      const KittyCommands commands = split_kitty(out);
      ASSERT_EQ(commands.fault, "");
      EXPECT_EQ(commands.first_keys, commands.chunk_sizes.size() == 1 ? "a=T,f=100,t=d,i=7,p=1,C=1,q=2,m=0"
                                                                        : "a=T,f=100,t=d,i=7,p=1,C=1,q=2,m=1");
      for (size_t i = 0; i < commands.later_keys.size(); ++i) {
        EXPECT_EQ(commands.later_keys[i], i + 1 == commands.later_keys.size() ? "q=2,m=0" : "q=2,m=1");
      }
      for (size_t i = 0; i + 1 < commands.chunk_sizes.size(); ++i) EXPECT_EQ(commands.chunk_sizes[i], 4096u);
      EXPECT_GT(commands.chunk_sizes.back(), 0u);
      EXPECT_LE(commands.chunk_sizes.back(), 4096u);

      std::string fault;
      const std::vector<uint8_t> bytes = base64_decode(commands.payload, fault);
      ASSERT_EQ(fault, "");
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), png);
      const DecodedPng decoded = decode_png(bytes);
      ASSERT_TRUE(decoded.ok);
      EXPECT_EQ(decoded.width, static_cast<uint32_t>(width * k));
      EXPECT_EQ(decoded.height, static_cast<uint32_t>(height * k));
      EXPECT_TRUE(decoded_rgb(decoded) == scaled_rgb(named.picture, PictureRect{0, 0, width, height}, k));
      bool in_picture[256] = {};
      for (const uint8_t entry : named.picture.indices) in_picture[entry] = true;
      EXPECT_EQ(decoded.palette.size(), 3u * static_cast<size_t>(std::count(in_picture, in_picture + 256, true)))
          << "the colours the picture uses";
    }
  }
}

// A window of the picture, its pixels k x k, placed by the cell it starts in
// and the pixels into that cell, over the pictures.
TEST(KittyEncoder, AWindowDecodesToThatPartOfThePictureScaled) {
  const Picture picture = all_indices();
  for (const PictureRect& window : {PictureRect{0, 0, 1, 1}, PictureRect{13, 7, 200, 151}, PictureRect{319, 199, 320, 200}}) {
    for (int32_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(testing::Message() << window.left << "," << window.top << " at k " << k);
      std::string png;
      ASSERT_TRUE(kitty_png_window(picture.indices.data(), picture.colours.data(), k, window, png));
      const DecodedPng decoded = decode_png(std::vector<uint8_t>(png.begin(), png.end()));
      ASSERT_TRUE(decoded.ok);
      EXPECT_EQ(decoded.width, static_cast<uint32_t>((window.right - window.left) * k));
      EXPECT_EQ(decoded.height, static_cast<uint32_t>((window.bottom - window.top) * k));
      EXPECT_TRUE(decoded_rgb(decoded) == scaled_rgb(picture, window, k));
    }
  }
  std::string out;
  kitty_transmit("png", 3, KittyPlace{5, 17, 1}, out);
  EXPECT_EQ(out, "\x1b_Ga=T,f=100,t=d,i=3,p=1,C=1,X=5,Y=17,z=1,q=2,m=0;cG5n\x1b\\");
  std::string png = "old";
  for (const PictureRect& outside : {PictureRect{0, 0, 0, 5}, PictureRect{-1, 0, 5, 5}, PictureRect{300, 0, 321, 5}}) {
    EXPECT_FALSE(kitty_png_window(picture.indices.data(), picture.colours.data(), 2, outside, png));
    EXPECT_EQ(png, "");
  }
}

TEST(PictureEncoders, NoScaleMeansNoPicture) {
  const Picture picture = corner_pixels();
  for (const int32_t k : {0, -1, -2147483647 - 1}) {
    std::string out = "kept";
    sixel_picture(picture.indices.data(), picture.colours.data(), k, out);
    sixel_window(picture.indices.data(), picture.colours.data(), k, PixelWindow{0, 0, 8, 8}, out);
    EXPECT_EQ(out, "kept") << k;
    EXPECT_EQ(cell_window(PictureRect{0, 0, 320, 200}, k, 8, 16).width, 0) << k;
    std::string png = "old";
    EXPECT_FALSE(kitty_png(picture.indices.data(), picture.colours.data(), k, png)) << k;
    EXPECT_EQ(png, "") << k;
  }
  // A window not inside the picture, or a scale beyond any terminal's: nothing either.
  for (const PixelWindow window : {PixelWindow{-1, 0, 8, 8}, PixelWindow{0, 0, 321, 8}, PixelWindow{300, 0, 21, 8},
                                   PixelWindow{0, 190, 8, 11}, PixelWindow{0, 0, 0, 8}}) {
    std::string out;
    sixel_window(picture.indices.data(), picture.colours.data(), 1, window, out);
    EXPECT_EQ(out, "") << window.left << "," << window.top << " " << window.width << "x" << window.height;
  }
  std::string out;
  sixel_picture(picture.indices.data(), picture.colours.data(), 2147483647, out);
  EXPECT_EQ(out, "");
}

TEST(KittyEncoder, Base64PadsTheLastGroup) {
  const struct {
    const char* bytes;
    // The lengths cover each remainder by three, with and without a full group before it. The last
    // case has high bits set: ff fe splits into 63, 63 and 56, which are two slashes and a 4.
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) {
    std::string out;
    base64_append(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes), out);
    EXPECT_EQ(out, c.text) << c.bytes;
  }
}

TEST(KittyEncoder, DeletingAnImageNamesItsId) {
  std::string out;
  kitty_delete(2, out);
  EXPECT_EQ(out, "\x1b_Ga=d,d=I,i=2,q=2\x1b\\");
}

TEST(Passthrough, EveryEscapeIsDoubledInsideOneTmuxString) {
  std::string out;
  const std::string bytes = "\x1b[c\x1b_Ga=q\x1b\\x";
  tmux_wrap(bytes.data(), bytes.size(), out);
  // The escape of the inner terminator is doubled like the others; left single, it would end the
  // tmux string there and the final x would fall outside.
  EXPECT_EQ(out, "\x1bPtmux;\x1b\x1b[c\x1b\x1b_Ga=q\x1b\x1b\\x\x1b\\");
  EXPECT_TRUE(inside_tmux("/tmp/tmux-0/default,123,0"));
  EXPECT_FALSE(inside_tmux(""));
  EXPECT_FALSE(inside_tmux(nullptr));
}

// What GNU screen hands the terminal outside: the text of each device control
// string (ESC \ ends one, ESC ESC is one ESC, ESC before anything else is kept
// with it), at most 768 bytes of each; anything outside a string is screen's own.
std::string screen_passes_on(const std::string& bytes, bool& all_in_strings) {
  std::string passed, text;
  enum { outside, after_outside_escape, inside, inside_escape } state = outside;
  all_in_strings = true;
  for (const char c : bytes) {
    switch (state) {
      case outside:
        if (c == '\x1b') {
          state = after_outside_escape;
        } else {
          all_in_strings = false;
        }
        break;
      case after_outside_escape:
        if (c == 'P') {
          state = inside;
          text.clear();
        } else {
          all_in_strings = false;
          state = outside;
        }
        break;
      case inside:
        if (c == '\x1b') {
          state = inside_escape;
        } else {
          text += c;
        }
        break;
      case inside_escape:
        if (c == '\\') {
          if (text.size() > 768) all_in_strings = false;
          passed += text;
          state = outside;
        } else if (c == '\x1b') {
          text += c;
        } else {
          text += '\x1b';
          text += c;
          state = inside;
        }
        break;
    }
  }
  if (state != outside) all_in_strings = false;
  return passed;
}

// Every picture, query and delete reaches the terminal outside screen as it
// was, whatever falls at the ends of the pieces.
TEST(Passthrough, ScreenGetsEverythingInPiecesItHandsOnWhole) {
  Picture picture;
  picture.colours = distinct_colours();
  for (int32_t i = 0; i < width * height; ++i) picture.indices[i] = static_cast<uint8_t>((i * 7) % 251);
  std::string sixel;
  sixel_picture(picture.indices.data(), picture.colours.data(), 1, sixel);
  std::string png;
  ASSERT_TRUE(kitty_png(picture.indices.data(), picture.colours.data(), 1, png));
  std::string kitty;
  kitty_transmit(png, 1, kitty);
  const std::string near_the_end = std::string(759, 'x') + "\x1b\\" + std::string(758, 'y') + "\x1b[c";
  for (const std::string& bytes : {terminal_probe_query(), sixel, kitty, near_the_end, std::string("\x1b\\")}) {
    SCOPED_TRACE(bytes.substr(0, 16));
    std::string out;
    screen_wrap(bytes.data(), bytes.size(), out);
    bool all_in_strings = false;
    EXPECT_EQ(screen_passes_on(out, all_in_strings), bytes);
    EXPECT_TRUE(all_in_strings);
  }
  EXPECT_TRUE(passthrough_from("/tmp/tmux-0/default,1,0", "123.pts-0.host") == Passthrough::tmux);
  EXPECT_TRUE(passthrough_from(nullptr, "123.pts-0.host") == Passthrough::screen);
  EXPECT_TRUE(passthrough_from("", "") == Passthrough::none);
}

TEST(TerminalProbe, TheQueriesGoInOneWriteWithThePrimaryAttributesLast) {
  const std::string query = terminal_probe_query();
  // In order: a kitty query for a one-pixel image, a request for 256 colour registers, the sixel
  // geometry, the cell size, the window size, synchronized output and the primary attributes. The
  // order matters because the parser takes the attributes as the end of the answers.
  EXPECT_EQ(query,
            "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?1;3;256S\x1b[?2;1S\x1b[16t\x1b[14t\x1b[?2026$p\x1b[c");
  EXPECT_TRUE(terminal_may_probe("xterm-256color"));
  for (const char* term : {"linux", "dumb", ""}) EXPECT_FALSE(terminal_may_probe(term)) << term;
  EXPECT_FALSE(terminal_may_probe(nullptr));
}

struct RecordedAnswer {
  const char* file;  // in tests/data/terminal_answers; null: no answer at all
  TerminalGraphics choice;
  bool attributes_arrived;
  bool sixel;
  // Here and in the sizes below, 0 means that the terminal did not tell.
  int32_t colour_registers;
  int32_t sixel_max_width, sixel_max_height;
  int32_t cell_width, cell_height;
  int32_t window_width, window_height;
  bool synchronized_output;
};

TEST(TerminalProbe, RecordedAnswersOfRealTerminalsChooseTheirProtocol) {
  using G = TerminalGraphics;
  // Konsole announces sixel as well and is still expected to get kitty. The plain xterm does
  // answer, but without sixel, so it falls back to blocks just as a silent terminal does.
  const RecordedAnswer cases[] = {
      {"kitty.answer", G::kitty, true, false, 0, 0, 0, 9, 18, 792, 486, true},
      {"konsole.answer", G::kitty, true, true, 0, 16384, 16384, 8, 17, 880, 476, false},
      {"xterm-vt340.answer", G::sixel, true, true, 256, 0, 0, 0, 0, 0, 0, false},
      {"xterm.answer", G::blocks, true, false, 0, 0, 0, 0, 0, 0, 0, false},
      // mlterm answers the geometry query as a failed register query.
      {"mlterm.answer", G::sixel, true, true, 1024, 0, 0, 10, 19, 1200, 760, false},
      {"tmux-passthrough-on-xterm-vt340.answer", G::sixel, true, true, 256, 0, 0, 0, 0, 0, 0, false},
      {"tmux-passthrough-on-kitty.answer", G::kitty, true, false, 0, 0, 0, 9, 18, 792, 486, true},
      {"tmux-passthrough-off-xterm-vt340.answer", G::blocks, false, false, 0, 0, 0, 0, 0, 0, 0, false},
      {"tmux-passthrough-off-kitty.answer", G::blocks, false, false, 0, 0, 0, 0, 0, 0, 0, false},
      // Unwrapped, tmux answers the primary attributes itself and nothing else.
      {"tmux-unwrapped-xterm-vt340.answer", G::blocks, true, false, 0, 0, 0, 0, 0, 0, 0, false},
      {nullptr, G::blocks, false, false, 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const RecordedAnswer& c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "no answer");
    const std::string bytes =
        c.file != nullptr ? read_file(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/" + c.file) : "";
    // An unreadable recording would look like a silent terminal and pass where blocks are
    // expected. Where a graphics protocol is expected, the file must therefore hold something.
    ASSERT_TRUE(c.file == nullptr || c.choice == G::blocks || !bytes.empty());
    const TerminalAnswers answers = terminal_probe_parse(bytes.data(), bytes.size());
    EXPECT_EQ(terminal_graphics_choice(answers), c.choice);
    EXPECT_EQ(answers.attributes_arrived, c.attributes_arrived);
    // The count runs through the end of the primary attributes and stays 0 until they have
    // arrived, even if other answers came before.
    EXPECT_EQ(answers.answer_bytes, c.attributes_arrived ? bytes.size() : 0u);
    EXPECT_EQ(answers.sixel, c.sixel);
    EXPECT_EQ(answers.colour_registers, c.colour_registers);
    EXPECT_EQ(answers.sixel_max_width, c.sixel_max_width);
    EXPECT_EQ(answers.sixel_max_height, c.sixel_max_height);
    EXPECT_EQ(answers.cell_width, c.cell_width);
    EXPECT_EQ(answers.cell_height, c.cell_height);
    EXPECT_EQ(answers.window_width, c.window_width);
    EXPECT_EQ(answers.window_height, c.window_height);
    EXPECT_EQ(answers.synchronized_output, c.synchronized_output);
  }
}

TEST(TerminalProbe, AnswersCutOffOrMixedWithKeysAreReadSafely) {
  const std::string xterm = read_file(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/xterm-vt340.answer");
  // Any prefix: never past the bytes, complete only with the whole primary attributes.
  for (size_t length = 0; length <= xterm.size(); ++length) {
    // The true length is passed while the full buffer stays behind it, so a parser that read past
    // its length would find the complete attributes and report them too early.
    const TerminalAnswers answers = terminal_probe_parse(xterm.data(), length);
    EXPECT_EQ(answers.attributes_arrived, length == xterm.size()) << length;
  }
  // Keys typed before the answers are kept apart; those after are left as input.
  const std::string typed = "ab\x1b[A" + xterm.substr(0, 11) + "c" + xterm.substr(11) + "q\x1b[B";
  const TerminalAnswers answers = terminal_probe_parse(typed.data(), typed.size());
  EXPECT_EQ(terminal_graphics_choice(answers), TerminalGraphics::sixel);
  // The last four bytes, q and the three of the cursor key, come after the attributes and are left
  // out of the count.
  EXPECT_EQ(answers.answer_bytes, typed.size() - 4);
  // The c typed 11 bytes into the answers is kept as a key and not taken for the end of the
  // primary attributes.
  EXPECT_EQ(std::string(answers.typed, static_cast<size_t>(answers.typed_count)), "ab\x1b[Ac");
  // Before any answer, every byte so far is typed; only the first 64 are kept.
  const TerminalAnswers waiting = terminal_probe_parse("xyz", 3);
  EXPECT_EQ(std::string(waiting.typed, static_cast<size_t>(waiting.typed_count)), "xyz");
  const std::string many(100, 'k');
  EXPECT_EQ(terminal_probe_parse(many.data(), many.size()).typed_count, 64);

  // Near misses. An error reply or another image id does not count as kitty, and the sixel
  // attribute does not suffice without a reply of enough registers.
  const struct {
    const char* bytes;
    TerminalGraphics choice;
  } cases[] = {
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", TerminalGraphics::blocks},
      {"\x1b_Gi=32;OK\x1b\\\x1b[?62c", TerminalGraphics::blocks},
      {"\x1b[?1;0;255S\x1b[?62;4c", TerminalGraphics::blocks},          // too few registers
      {"\x1b[?1;0;256S\x1b[?4;6c", TerminalGraphics::blocks},           // 4 as the class, not an attribute
      {"\x1b[?1;0;99999999999S\x1b[?62;4c", TerminalGraphics::sixel},   // a huge count stays in range
      {"\x1b[?1;0;256;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18S\x1b[?62;4c", TerminalGraphics::sixel},
      {"\x1b[?62;4c\x1b_Gi=31;OK\x1b\\", TerminalGraphics::blocks},     // after the attributes: input
  };
  for (const auto& c : cases) {
    const TerminalAnswers parsed = terminal_probe_parse(c.bytes, std::strlen(c.bytes));
    EXPECT_EQ(terminal_graphics_choice(parsed), c.choice) << c.bytes;
    EXPECT_TRUE(parsed.attributes_arrived) << c.bytes;
  }
}

// The answers after each picture come in among the keys, whole or cut at any
// byte; they are counted and taken out, and nothing typed is lost or reordered.
TEST(AnswerSplit, AnswersAreTakenOutOfTheKeysWhereverTheyAreCut) {
  const std::string xterm_answer = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  const struct {
    const char* name;
    std::string input;
    std::string keys;
    int32_t answers;
  } cases[] = {
      {"keys alone", "q x\r", "q x\r", 0},
      {"one answer", xterm_answer, "", 1},
      {"keys around two answers", "a" + xterm_answer + "b\x1b[?62;c" + "c", "abc", 2},
      {"arrow and function keys", "\x1b[A\x1b[15~\x1bOP", "\x1b[A\x1b[15~\x1bOP", 0},
      {"a lone escape before an answer", "\x1b" + xterm_answer, "\x1b", 1},
      {"not an answer: no parameter", "\x1b[?c", "\x1b[?c", 0},
      {"not an answer: another final byte", "\x1b[?1;2R", "\x1b[?1;2R", 0},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
      AnswerSplit split;
      std::string keys;
      int32_t answers = split.take(c.input.data(), cut, keys);
      answers += split.take(c.input.data() + cut, c.input.size() - cut, keys);
      split.release(keys);
      EXPECT_EQ(keys, c.keys);
      EXPECT_EQ(answers, c.answers);
    }
  }
}

// The start of an answer is held until it is whole, or let go as keys.
TEST(AnswerSplit, TheStartOfAnAnswerIsHeldThenLetGoAsKeys) {
  AnswerSplit split;
  std::string keys;
  EXPECT_EQ(split.take("k\x1b[?6", 5, keys), 0);
  EXPECT_EQ(keys, "k");
  EXPECT_TRUE(split.holding());
  split.release(keys);
  EXPECT_EQ(keys, "k\x1b[?6");
  EXPECT_FALSE(split.holding());
  // Far too long for an answer: keys at once.
  const std::string long_run = "\x1b[?" + std::string(80, '1');
  keys.clear();
  EXPECT_EQ(split.take(long_run.data(), long_run.size(), keys), 0);
  EXPECT_EQ(keys, long_run);
  EXPECT_FALSE(split.holding());
}

TEST(PictureScale, TheLargestWholeScaleThatLeavesARowToSpareCentredOnCells) {
  const struct {
    int32_t columns, rows, cell_width, cell_height, max_width, max_height;
    // k, left, top, columns and rows. For the 120x40 window, 640 / 6 rounds up to 107 columns and
    // 400 / 13 to 31 rows; the spare cells are halved downwards, (120 - 107) / 2 to 6 on the left
    // and (39 - 31) / 2 to 4 above.
    PicturePlacement expected;
  } cases[] = {
      // xterm's 120x40 of 6x13: 720x507 above the last row, k 2 (640x400) in 107x31 cells.
      {120, 40, 6, 13, 0, 0, {2, 6, 4, 107, 31}},
      // kitty's 88x27 of 9x18: 792x468 above the last row, k 2 in 72x23 cells.
      {88, 27, 9, 18, 0, 0, {2, 8, 1, 72, 23}},
      // Exactly 200 pixels above the last row fits k 1; one pixel less fits nothing.
      {40, 11, 8, 20, 0, 0, {1, 0, 0, 40, 10}},
      {40, 11, 8, 19, 0, 0, {0, 0, 0, 0, 0}},
      {39, 30, 8, 20, 0, 0, {0, 0, 0, 0, 0}},
      // The width limits: 3 wide, though 5 high would fit.
      {120, 60, 8, 20, 0, 0, {3, 0, 14, 120, 30}},
      // The sixel geometry caps k.
      {240, 100, 8, 16, 1000, 1000, {3, 60, 30, 120, 38}},
      {240, 100, 8, 16, 16384, 16384, {6, 0, 12, 240, 75}},
      // A 4K window of small cells.
      {480, 135, 8, 16, 0, 0, {10, 40, 4, 400, 125}},
      // Nonsense sizes place nothing.
      {0, 40, 6, 13, 0, 0, {0, 0, 0, 0, 0}},
      {120, 1, 6, 13, 0, 0, {0, 0, 0, 0, 0}},
      {120, 40, 0, 13, 0, 0, {0, 0, 0, 0, 0}},
      {2'000'000'000, 2'000'000'000, 1000, 1000, 0, 0, {0, 0, 0, 0, 0}},
  };
  // A limit of 0 sets no cap. With 1000 by 1000 the width decides, 1000 / 320 being 3, although
  // the window alone would take 6. In the last row the pixel size of the window is far beyond 32
  // bits, and nothing may be placed.
  for (const auto& c : cases) {
    const PicturePlacement placement =
        picture_placement(c.columns, c.rows, CellPixels{c.cell_width, c.cell_height}, c.max_width, c.max_height);
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " of " + std::to_string(c.cell_width) +
                 "x" + std::to_string(c.cell_height));
    EXPECT_EQ(placement.k, c.expected.k);
    EXPECT_EQ(placement.left, c.expected.left);
    EXPECT_EQ(placement.top, c.expected.top);
    EXPECT_EQ(placement.columns, c.expected.columns);
    EXPECT_EQ(placement.rows, c.expected.rows);
  }
}

// xterm shows no sixel picture beyond 1000 x 1000 unless set otherwise, and does not say so.
TEST(PictureScale, SixelPicturesAreHeldToTheToldGeometryOrToXtermsDefault) {
  const struct {
    const char* file;
    TerminalGraphics graphics;
    int32_t width, height;
  } cases[] = {
      {"xterm-vt340.answer", TerminalGraphics::sixel, 1000, 1000},
      {"mlterm.answer", TerminalGraphics::sixel, 1000, 1000},
      {"konsole.answer", TerminalGraphics::sixel, 16384, 16384},
      {"konsole.answer", TerminalGraphics::kitty, 0, 0},
      {"kitty.answer", TerminalGraphics::kitty, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = read_file(std::string(LORQUITH_SOURCE_DIR) + "/tests/data/terminal_answers/" + c.file);
    // Where the answers carry no geometry, a sixel picture gets the default limit; kitty gets 0 by
    // 0, no limit, even from Konsole's answers, which do carry one.
    const PictureLimit limit = picture_limit(c.graphics, terminal_probe_parse(bytes.data(), bytes.size()));
    EXPECT_EQ(limit.width, c.width) << c.file;
    EXPECT_EQ(limit.height, c.height) << c.file;
  }
  // A 260x70 xterm of 6x13 cells would take k 4 (1280x800), which it would not show.
  const PictureLimit xterm{sixel_untold_limit, sixel_untold_limit};
  // 260 * 6 is 1560 and 69 * 13 is 897, so the window alone allows 4 in both directions; the limit
  // brings it down to 3.
  EXPECT_EQ(picture_placement(260, 70, CellPixels{6, 13}, xterm.width, xterm.height).k, 3);
}

// The order of the sources is the told cell size, then the told window size divided by the cells,
// then the tty's own pixel size divided the same way.
TEST(PictureScale, TheCellSizeComesFromTheBestSourceThere) {
  TerminalAnswers told;
  told.cell_width = 9;
  told.cell_height = 18;
  told.window_width = 800;
  told.window_height = 500;
  TerminalAnswers window_only;
  window_only.window_width = 724;
  window_only.window_height = 524;
  const TerminalAnswers nothing;
  TerminalAnswers absurd;
  // A size out of reason is refused as a whole: the believable height of 18 is not kept beside a
  // rejected width.
  absurd.cell_width = 1'000'000;
  absurd.cell_height = 18;
  const struct {
    const TerminalAnswers* answers;
    int32_t tty_width, tty_height;
    int32_t width, height;
  } cases[] = {
      {&told, 724, 524, 9, 18},
      {&window_only, 0, 0, 6, 13},
      {&nothing, 724, 524, 6, 13},  // xterm: the pixel fields only
      {&nothing, 0, 0, 0, 0},
      {&absurd, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The division drops the remainder: 724 / 120 gives 6 and 524 / 40 gives 13. With no source
    // left the cell is 0 by 0, for which the placement shows no picture.
    const CellPixels cell = terminal_cell_pixels(*c.answers, 120, 40, c.tty_width, c.tty_height);
    EXPECT_EQ(cell.width, c.width);
    EXPECT_EQ(cell.height, c.height);
  }
}

}  // namespace
