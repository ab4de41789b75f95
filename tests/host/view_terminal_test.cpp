// The terminal picture writer against small pictures: the exact bytes of a
// refresh, what a second refresh rewrites, the 256- and 16-colour forms, and
// the colours chosen from TERM and COLORTERM.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "host/terminal/terminal_picture.h"

namespace {

const std::string begin_update = "\x1b[?2026h";
const std::string end_update = "\x1b[?2026l";
const std::string block = "\xe2\x96\x80";

std::string times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// On a 4x10 terminal the picture takes 4x2 cells from row 5. Three areas: the
// upper half's left and right, and the lower half.
struct Fixture {
  uint8_t indices[64000];
  uint8_t colours[768] = {};
  Fixture(const uint8_t (&c1)[3], const uint8_t (&c2)[3], const uint8_t (&c3)[3]) {
    std::memcpy(colours + 3, c1, 3);
    std::memcpy(colours + 6, c2, 3);
    std::memcpy(colours + 9, c3, 3);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) indices[y * 320 + x] = y >= 100 ? 3 : (x < 160 ? 1 : 2);
  }
  std::string write(TerminalScreen& screen, TerminalColours mode, int columns = 4, int rows = 10) {
    std::string out;
    terminal_picture_write(indices, colours, columns, rows, mode, screen, out);
    return out;
  }
};

TEST(TerminalPicture, FirstRefreshClearsToBlackAndWritesEveryCell) {
  Fixture picture({10, 20, 30}, {200, 100, 0}, {1, 2, 3});
  TerminalScreen screen;
  const std::string expected = begin_update + "\x1b[0;48;2;0;0;0m\x1b[2J" +
                               "\x1b[5;1H\x1b[38;2;10;20;30;48;2;10;20;30m" + times(block, 2) +
                               "\x1b[38;2;200;100;0;48;2;200;100;0m" + times(block, 2) +
                               "\x1b[6;1H\x1b[38;2;1;2;3;48;2;1;2;3m" + times(block, 4) + end_update;
  EXPECT_EQ(picture.write(screen, TerminalColours::direct_24bit), expected);
}

TEST(TerminalPicture, LaterRefreshesWriteOnlyTheCellsThatChanged) {
  Fixture picture({10, 20, 30}, {200, 100, 0}, {1, 2, 3});
  TerminalScreen screen;
  picture.write(screen, TerminalColours::direct_24bit);

  // The same picture again: nothing at all, not even an empty update.
  EXPECT_EQ(picture.write(screen, TerminalColours::direct_24bit), "");

  // The upper picture rows of the last column change: one cell, its upper half.
  for (int y = 0; y < 50; ++y) std::memset(picture.indices + y * 320 + 240, 3, 80);
  EXPECT_EQ(picture.write(screen, TerminalColours::direct_24bit),
            begin_update + "\x1b[5;4H\x1b[38;2;1;2;3;48;2;200;100;0m" + block + end_update);

  // Two neighbouring cells: one cursor move, and colours only where they differ.
  for (int y = 150; y < 200; ++y) std::memset(picture.indices + y * 320 + 80, 1, 160);
  EXPECT_EQ(picture.write(screen, TerminalColours::direct_24bit),
            begin_update + "\x1b[6;2H\x1b[38;2;1;2;3;48;2;10;20;30m" + block + block + end_update);

  // A palette change alone changes the cells that use it.
  picture.colours[3 * 2] = 201;
  EXPECT_EQ(picture.write(screen, TerminalColours::direct_24bit),
            begin_update + "\x1b[5;3H\x1b[38;2;201;100;0;48;2;201;100;0m" + block + "\x1b[38;2;1;2;3m" +
                block + end_update);
}

TEST(TerminalPicture, ANewSizeOrColourModeRedrawsEverything) {
  Fixture picture({10, 20, 30}, {200, 100, 0}, {1, 2, 3});
  TerminalScreen screen;
  picture.write(screen, TerminalColours::direct_24bit);
  const std::string resized = picture.write(screen, TerminalColours::direct_24bit, 8, 10);
  EXPECT_EQ(resized.rfind(begin_update + "\x1b[0;48;2;0;0;0m\x1b[2J", 0), 0u);
  EXPECT_EQ(screen.area.columns, 8);
  EXPECT_EQ(screen.area.rows, 3);
  const std::string recoloured = picture.write(screen, TerminalColours::cube_256, 8, 10);
  EXPECT_EQ(recoloured.rfind(begin_update + "\x1b[0;48;5;16m\x1b[2J", 0), 0u);
  // Forgetting what is drawn (after a resize signal) redraws at the same size.
  screen.drawn = false;
  EXPECT_EQ(picture.write(screen, TerminalColours::cube_256, 8, 10), recoloured);
}

TEST(TerminalPicture, ACellShowsTheMeanOfThePixelsUnderEachHalf) {
  Fixture picture({0, 0, 0}, {200, 100, 50}, {0, 0, 0});
  // Alternate columns in the upper half: every upper half cell mixes both.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; ++x) picture.indices[y * 320 + x] = x % 2 == 0 ? 1 : 2;
  TerminalScreen screen;
  const std::string out = picture.write(screen, TerminalColours::direct_24bit);
  EXPECT_NE(out.find("\x1b[5;1H\x1b[38;2;100;50;25;48;2;100;50;25m" + times(block, 4)), std::string::npos) << out;
}

TEST(TerminalPicture, Without24BitColourUsesTheNearestOfThe256) {
  Fixture picture({0, 0, 0}, {250, 10, 0}, {128, 128, 128});
  TerminalScreen screen;
  const std::string expected = begin_update + "\x1b[0;48;5;16m\x1b[2J" + "\x1b[5;1H\x1b[38;5;16;48;5;16m" +
                               times(block, 2) + "\x1b[38;5;196;48;5;196m" + times(block, 2) +
                               "\x1b[6;1H\x1b[38;5;244;48;5;244m" + times(block, 4) + end_update;
  EXPECT_EQ(picture.write(screen, TerminalColours::cube_256), expected);
}

// The 240 colours of the cube and the grey ramp, as terminals define them.
void colour_of_256(int32_t index, int32_t* rgb) {
  static const int32_t levels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (index - 232);
    return;
  }
  const int32_t cube = index - 16;
  rgb[0] = levels[cube / 36];
  rgb[1] = levels[cube / 6 % 6];
  rgb[2] = levels[cube % 6];
}

TEST(TerminalPicture, The256ColourChoiceIsTheNearestByDistance) {
  for (int32_t r = 0; r < 256; r += 3) {
    for (int32_t g = 0; g < 256; g += 5) {
      for (int32_t b = 0; b < 256; b += 1) {
        int32_t best = -1, best_distance = 0;
        for (int32_t index = 16; index < 256; ++index) {
          int32_t c[3];
          colour_of_256(index, c);
          const int32_t distance = (r - c[0]) * (r - c[0]) + (g - c[1]) * (g - c[1]) + (b - c[2]) * (b - c[2]);
          if (best < 0 || distance < best_distance) {
            best = index;
            best_distance = distance;
          }
        }
        int32_t chosen[3];
        colour_of_256(terminal_colour_256(r, g, b), chosen);
        const int32_t distance = (r - chosen[0]) * (r - chosen[0]) + (g - chosen[1]) * (g - chosen[1]) +
                                 (b - chosen[2]) * (b - chosen[2]);
        ASSERT_EQ(distance, best_distance) << r << "," << g << "," << b;
      }
    }
  }
}

TEST(TerminalPicture, WithSixteenColoursUsesTheNearestStandardOne) {
  Fixture picture({170, 0, 0}, {250, 250, 90}, {0, 0, 0});
  TerminalScreen screen;
  const std::string expected = begin_update + "\x1b[0;40m\x1b[2J" + "\x1b[5;1H\x1b[31;41m" + times(block, 2) +
                               "\x1b[93;103m" + times(block, 2) + "\x1b[6;1H\x1b[30;40m" + times(block, 4) +
                               end_update;
  EXPECT_EQ(picture.write(screen, TerminalColours::standard_16), expected);
  // The lower halves of the lower row turn bright yellow.
  std::memset(picture.indices + 150 * 320, 2, 50 * 320);
  EXPECT_EQ(picture.write(screen, TerminalColours::standard_16),
            begin_update + "\x1b[6;1H\x1b[30;103m" + times(block, 4) + end_update);
}

TEST(TerminalPicture, TheSixteenColourChoice) {
  const struct {
    int32_t red, green, blue;
    int32_t chosen;
  } cases[] = {
      // Each standard colour is itself.
      {0, 0, 0, 0}, {170, 0, 0, 1}, {0, 170, 0, 2}, {170, 85, 0, 3}, {0, 0, 170, 4}, {170, 0, 170, 5},
      {0, 170, 170, 6}, {170, 170, 170, 7}, {85, 85, 85, 8}, {255, 85, 85, 9}, {85, 255, 85, 10},
      {255, 255, 85, 11}, {85, 85, 255, 12}, {255, 85, 255, 13}, {85, 255, 255, 14}, {255, 255, 255, 15},
      // Either side of the midpoints of the grey steps.
      {42, 42, 42, 0}, {43, 43, 43, 8}, {127, 127, 127, 8}, {128, 128, 128, 7}, {212, 212, 212, 7},
      {213, 213, 213, 15},
      // Red against brown; ties go to the lower number: black before red, brown before bright red.
      {170, 42, 0, 1}, {170, 43, 0, 3}, {85, 0, 0, 0}, {255, 140, 0, 3},
      // Full primaries lie nearer the normal forms (the bright ones carry 85 of the others).
      {255, 0, 0, 1}, {0, 255, 0, 2}, {0, 0, 255, 4}, {255, 255, 0, 11},
      // A dark blue-grey is nearer dark grey than blue.
      {40, 40, 90, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_colour_16(c.red, c.green, c.blue), c.chosen) << c.red << "," << c.green << "," << c.blue;
  }
}

TEST(TerminalPicture, ColoursFollowTermAndColorterm) {
  const std::optional<TerminalColours> none;
  const TerminalColours direct = TerminalColours::direct_24bit, cube = TerminalColours::cube_256,
                        standard = TerminalColours::standard_16;
  const struct {
    const char* term;
    const char* colorterm;
    std::optional<TerminalColours> colours;
  } cases[] = {
      // No picture on a terminal nothing describes or a dumb one, whatever COLORTERM says.
      {nullptr, nullptr, none}, {"", "truecolor", none}, {"dumb", "truecolor", none}, {"dumb", nullptr, none},
      // COLORTERM's promise of 24-bit colour comes first.
      {"xterm-256color", "truecolor", direct}, {"xterm", "24bit", direct}, {"linux", "TrueColor", direct},
      // Direct-colour terminfo names.
      {"xterm-direct", nullptr, direct}, {"xterm-direct256", nullptr, direct}, {"konsole-direct", "", direct},
      {"xterm-directory", nullptr, standard}, {"direct", nullptr, standard},
      // 256 colours by name, or any other COLORTERM.
      {"xterm-256color", nullptr, cube}, {"screen-256color", "", cube}, {"tmux-256color", nullptr, cube},
      {"xterm", "yes", cube}, {"linux", "1", cube}, {"xterm-kitty", "256", cube},
      // The rest: the 16 standard colours.
      {"linux", nullptr, standard}, {"linux", "", standard}, {"xterm", nullptr, standard},
      {"screen", nullptr, standard}, {"vt100", nullptr, standard}, {"xterm-16color", nullptr, standard},
      {"dumb-ish", nullptr, standard},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_colours_from(c.term, c.colorterm), c.colours)
        << (c.term ? c.term : "unset") << " / " << (c.colorterm ? c.colorterm : "unset");
  }
}

}  // namespace
