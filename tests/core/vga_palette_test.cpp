// The builtin palette against what is known of its blocks, independently of
// how its table was typed in.
#include <gtest/gtest.h>

#include <array>

#include "vga/fades.h"

namespace {

using Rgb = std::array<int, 3>;

// Entries are stored as three consecutive components, red first, so index must stay within 0 to
// 255; entry 255 reads elements 765 to 767.
Rgb entry(int32_t index) {
  return {builtin_palette[index * 3], builtin_palette[index * 3 + 1], builtin_palette[index * 3 + 2]};
}

TEST(BuiltinPalette, EveryComponentIsSixBits) {
  for (int32_t j = 0; j < 768; ++j) EXPECT_LE(builtin_palette[j], 63) << "byte " << j;
}

TEST(BuiltinPalette, StartsWithTheSixteenTextColours) {
  const Rgb text_colours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int32_t index = 0; index < 16; ++index) EXPECT_EQ(entry(index), text_colours[index]) << "entry " << index;
}

struct Landmark {
  int32_t index;
  Rgb colour;
};

// Entries 78 to 80 are equal and 81 is the first with red in it, which fixes where the ramp below
// turns.
TEST(BuiltinPalette, BlocksBeginAndEndWhereDocumented) {
  const Landmark landmarks[] = {
      {16, {54, 63, 63}},  {78, {0, 0, 41}},    {79, {0, 0, 41}},   {80, {0, 0, 41}},    {81, {1, 0, 41}},
      {143, {63, 54, 63}}, {144, {0, 0, 63}},   {159, {0, 0, 16}},  {160, {60, 54, 63}}, {175, {10, 0, 16}},
      {176, {63, 54, 63}}, {191, {16, 0, 16}},  {192, {63, 58, 55}}, {223, {10, 8, 3}},   {232, {49, 10, 10}},
      {255, {63, 63, 63}},
  };
  for (const Landmark& landmark : landmarks) {
    EXPECT_EQ(entry(landmark.index), landmark.colour) << "entry " << landmark.index;
  }
}

// Entry 81 is left out of both loops because its red rises from 0 to 1, against the fall checked
// up to 80. The comparisons allow equality since neighbours may repeat, as 78 to 80 do.
TEST(BuiltinPalette, TheShadingRampRunsFromPaleCyanThroughBlueToPalePink) {
  for (int32_t index = 17; index <= 80; ++index) {
    SCOPED_TRACE(index);
    for (int32_t component = 0; component < 3; ++component) EXPECT_LE(entry(index)[component], entry(index - 1)[component]);
  }
  for (int32_t index = 82; index <= 143; ++index) {
    SCOPED_TRACE(index);
    EXPECT_GE(entry(index)[0], entry(index - 1)[0]);
    EXPECT_GE(entry(index)[2], entry(index - 1)[2]);
    // Green stays at 0 through 127, then must rise at every step, from 1 at entry 128 to 54 at
    // 143.
    if (index <= 127) {
      EXPECT_EQ(entry(index)[1], 0);
    } else {
      EXPECT_GT(entry(index)[1], entry(index - 1)[1]);
    }
  }
  EXPECT_EQ(entry(128)[1], 1);
  EXPECT_EQ(entry(143)[1], 54);
}

TEST(BuiltinPalette, TheBlueBlockHoldsOnlyFallingBlue) {
  for (int32_t index = 144; index <= 159; ++index) {
    EXPECT_EQ(entry(index)[0], 0);
    EXPECT_EQ(entry(index)[1], 0);
    // The first entry is not compared with its predecessor: 143 and 144 both have blue 63, so a
    // strict fall would fail there.
    if (index > 144) {
      EXPECT_LT(entry(index)[2], entry(index - 1)[2]) << "entry " << index;
    }
  }
}

TEST(BuiltinPalette, TheHueCircleIsMadeOf49And10AndBlendsBetween) {
  // The parentheses around Rgb keep the macro from splitting its argument at the commas inside the
  // braces.
  for (int32_t index = 224; index <= 231; ++index) EXPECT_EQ(entry(index), (Rgb{0, 0, 0})) << "entry " << index;
  for (int32_t index = 232; index <= 254; ++index) {
    SCOPED_TRACE(index);
    // Counts components sitting exactly on a limit: {49, 10, 10} gives 3, while a blend such as
    // {49, 30, 10} gives 2.
    int32_t at_extremes = 0;
    for (int32_t component = 0; component < 3; ++component) {
      const int value = entry(index)[component];
      EXPECT_GE(value, 10);
      EXPECT_LE(value, 49);
      if (value == 10 || value == 49) ++at_extremes;
    }
    EXPECT_GE(at_extremes, 2) << "one component blends at most";
  }
  EXPECT_EQ(entry(254), (Rgb{49, 10, 10})) << "back to red";
}

}  // namespace
