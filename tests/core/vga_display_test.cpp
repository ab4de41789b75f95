// Mode 13h and the colour registers through the emulated card, as a headless run has them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "vga/display.h"

namespace {

// Sets the graphics mode on the emulated card, then checks that display memory is cleared and that
// palettes survive a write and a read. The fixture selects the headless display before each test
// and returns to text mode afterwards, so every test makes its own switch into graphics.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LORQUITH_DISPLAY", "none", 1);
    unsetenv("LORQUITH_RECORD");
  }
  void TearDown() override { bios_set_video_mode(video_mode_text); }
};

TEST_F(Display, SettingTheGraphicsModeClearsTheDisplayMemory) {
  std::memset(video_memory, 0xAB, display_bytes);
  set_graphics_mode();
  EXPECT_EQ(screen, video_memory);
  for (int32_t offset = 0; offset < display_bytes; ++offset) ASSERT_EQ(screen[offset], 0) << "offset " << offset;
}

TEST_F(Display, APaletteSetIsReadBackByteForByte) {
  set_graphics_mode();
  for (int32_t shift = 0; shift < 64; ++shift) {
    Palette written;
    // Seven is odd, so neighbouring bytes differ and, over the 64 shifts, each byte takes every
    // 6-bit value.
    for (int32_t j = 0; j < 768; ++j) written[j] = static_cast<uint8_t>((j * 7 + shift) % 64);
    set_palette(written);
    Palette read;
    // 0xEE is above 63, so a byte that get_palette fails to fill cannot match.
    std::memset(read, 0xEE, sizeof read);
    get_palette(read);
    ASSERT_EQ(std::memcmp(read, written, sizeof read), 0) << "shift " << shift;
  }
}

TEST_F(Display, ReadingThePaletteLeavesItUnchanged) {
  set_graphics_mode();
  Palette written;
  for (int32_t j = 0; j < 768; ++j) written[j] = static_cast<uint8_t>(63 - j % 64);
  set_palette(written);
  Palette first, second;
  get_palette(first);
  get_palette(second);
  EXPECT_EQ(std::memcmp(first, written, sizeof first), 0);
  EXPECT_EQ(std::memcmp(second, written, sizeof second), 0);
}

}  // namespace
