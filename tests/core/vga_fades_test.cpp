// The fades as the card sees them. This suite supplies the I/O bus itself (the
// library's port_read and port_write are then not linked in): a DAC and a
// retrace signal that log every palette written and the retraces before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "vga/fades.h"

namespace {

// Replaces the card with a script and checks both fades by the palettes they write. port_write
// stores bytes in a simulated DAC and, when the last of 768 arrives, logs a copy with the retraces
// and index writes counted since the previous one. port_read plays a retrace signal that advances
// only when polled, so the timing depends on reads and not on a clock. All of this lives in the
// global card, which each test resets before fading.
struct WrittenPalette {
  std::vector<uint8_t> bytes;
  int32_t retraces_before = 0;  // retrace starts seen since the previous palette
  int32_t index_writes = 0;     // 0x3C8 writes that made it
  bool written_in_retrace = false;
};

// A retrace lasts 2 reads out of 5, so a program must really poll through it.
constexpr int32_t reads_per_refresh = 5;
constexpr int32_t reads_in_retrace = 2;

struct ScriptedCard {
  uint8_t dac[768] = {};
  int32_t write_byte = 0;
  int32_t read_byte = 0;
  int64_t status_reads = 0;
  int32_t last_bit = -1;  // none read yet: a retrace in progress at the first read is no start
  int32_t retraces_since_write = 0;
  int32_t index_writes = 0;
  std::vector<WrittenPalette> written;

  // The signal is set on reads 1, 5, 6, 10, 11 and so on. It does not advance the count, so
  // port_write sees the state of the latest poll; before the first poll it is false.
  bool in_retrace() const { return status_reads % reads_per_refresh < reads_in_retrace && status_reads > 0; }
};

ScriptedCard card;

void reset_card(const uint8_t* dac_contents) {
  // Also empties the log and forgets the last signal bit. Without contents the DAC starts black.
  card = ScriptedCard{};
  if (dac_contents != nullptr) std::memcpy(card.dac, dac_contents, 768);
}

}  // namespace

// Defined outside the unnamed namespace because the fades must link to it; inside, it would be a
// separate function private to this file.
uint8_t port_read(uint16_t port) {
  if (port == 0x3DA) {
    ++card.status_reads;
    const bool bit = card.in_retrace();
    // Only a change from clear to set counts as a start. Read 1 finds the signal set with nothing
    // before it and is skipped, so the first start is read 5.
    if (bit && card.last_bit == 0) ++card.retraces_since_write;
    card.last_bit = bit ? 1 : 0;
    return bit ? 0x08 : 0x00;
  }
  if (port == 0x3C9) {
    const uint8_t value = card.dac[card.read_byte];
    card.read_byte = (card.read_byte + 1) % 768;
    return value;
  }
  return 0xFF;
}

void port_write(uint16_t port, uint8_t value) {
  if (port == 0x3C7) card.read_byte = value * 3;
  if (port == 0x3C8) {
    // The port takes an entry number, and each entry has three component bytes.
    card.write_byte = value * 3;
    ++card.index_writes;
  }
  if (port == 0x3C9) {
    card.dac[card.write_byte] = value & 0x3F;
    // The log entry must be taken before the counters are zeroed, since they describe the palette
    // just finished.
    if (card.write_byte == 767) {
      card.written.push_back({std::vector<uint8_t>(card.dac, card.dac + 768), card.retraces_since_write,
                              card.index_writes, card.in_retrace()});
      card.retraces_since_write = 0;
      card.index_writes = 0;
    }
    card.write_byte = (card.write_byte + 1) % 768;
  }
}

namespace {

// Component j of the palette: every 6-bit level, twelve times over.
void every_level(Palette palette) {
  for (int32_t j = 0; j < 768; ++j) palette[j] = static_cast<uint8_t>(j % 64);
}

TEST(FadeIn, EveryStepIsTheTargetScaledDownExactly) {
  Palette target;
  every_level(target);
  reset_card(nullptr);
  fade_in(target, 1);
  // Stops the test if the count is wrong, because the loops below index the log without checking.
  ASSERT_EQ(card.written.size(), 64u);
  for (int32_t step = 1; step <= 64; ++step) {
    for (int32_t j = 0; j < 768; ++j) {
      ASSERT_EQ(card.written[step - 1].bytes[j], target[j] * step / 64) << "step " << step << " byte " << j;
    }
  }
}

TEST(FadeIn, ComponentsOf63And42RiseAsDocumented) {
  Palette target = {};
  target[0] = 63;
  target[1] = 42;
  reset_card(nullptr);
  fade_in(target, 1);
  ASSERT_EQ(card.written.size(), 64u);
  // 63 * step / 64 rounds down to step - 1, so this component rises by one level per step.
  for (int32_t step = 1; step <= 64; ++step) EXPECT_EQ(card.written[step - 1].bytes[0], step - 1);
  // 42 * step / 64 rounded down: 42 / 64 = 0, 84 / 64 = 1, 126 / 64 = 1, 168 / 64 = 2.
  const int32_t first_of_42[] = {0, 1, 1, 2, 3, 3, 4};
  for (int32_t step = 1; step <= 7; ++step) EXPECT_EQ(card.written[step - 1].bytes[1], first_of_42[step - 1]);
  EXPECT_EQ(card.written[62].bytes[1], 41);
  EXPECT_EQ(card.written[63].bytes[1], 42);
}

TEST(FadeIn, StartsBlackAndEndsOnTheTarget) {
  Palette every;
  every_level(every);
  Palette full;
  std::memset(full, 63, sizeof full);
  const uint8_t* targets[] = {builtin_palette, every, full};
  for (const uint8_t* target : targets) {
    reset_card(nullptr);
    fade_in(target, 1);
    ASSERT_EQ(card.written.size(), 64u);
    // The first step is already black, since even 63 * 1 / 64 rounds down to 0.
    EXPECT_EQ(card.written.front().bytes, std::vector<uint8_t>(768, 0));
    EXPECT_EQ(card.written.back().bytes, std::vector<uint8_t>(target, target + 768));
  }
}

TEST(FadeOut, AComponentOf63FallsToZeroAtStep63) {
  Palette start = {};
  start[5] = 63;
  reset_card(start);
  fade_out(1);
  ASSERT_EQ(card.written.size(), 64u);
  for (int32_t step = 1; step <= 62; ++step) EXPECT_EQ(card.written[step - 1].bytes[5], 63 - step);
  // At step 63 the value is 63 * 1 / 64 = 0, so the last two palettes are both black.
  EXPECT_EQ(card.written[62].bytes[5], 0);
  EXPECT_EQ(card.written[63].bytes[5], 0);
}

TEST(FadeOut, StartsFromWhatTheDacHoldsAndEndsBlack) {
  Palette start;
  every_level(start);
  reset_card(start);
  fade_out(1);
  ASSERT_EQ(card.written.size(), 64u);
  for (int32_t step = 1; step <= 64; ++step) {
    for (int32_t j = 0; j < 768; ++j) {
      ASSERT_EQ(card.written[step - 1].bytes[j], start[j] * (64 - step) / 64) << "step " << step << " byte " << j;
    }
  }
  EXPECT_EQ(card.written.back().bytes, std::vector<uint8_t>(768, 0));
}

TEST(FadeOut, AfterAFadeInStartsFromTheBuiltinPaletteReadBack) {
  reset_card(nullptr);
  fade_in(builtin_palette, 1);
  // Only the log is emptied. Calling reset_card here would also wipe the DAC contents that
  // fade_out is to read back.
  card.written.clear();
  fade_out(1);
  ASSERT_EQ(card.written.size(), 64u);
  for (int32_t j = 0; j < 768; ++j) {
    ASSERT_EQ(card.written.front().bytes[j], builtin_palette[j] * 63 / 64) << "byte " << j;
  }
}

struct CountCase {
  int32_t count;
  int32_t retraces_per_step;
};

TEST(Fades, WaitForTheGivenNumberOfRetracesBeforeEachWrite) {
  // Zero and negative counts mean no waiting at all, which the status_reads check below confirms:
  // the retrace port is not even polled.
  const CountCase cases[] = {{1, 1}, {3, 3}, {0, 0}, {-2, 0}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.count);
    for (bool fading_in : {true, false}) {
      reset_card(builtin_palette);
      if (fading_in) {
        fade_in(builtin_palette, c.count);
      } else {
        fade_out(c.count);
      }
      ASSERT_EQ(card.written.size(), 64u);
      for (const WrittenPalette& palette : card.written) {
        EXPECT_EQ(palette.retraces_before, c.retraces_per_step);
        EXPECT_EQ(palette.index_writes, 256) << "an index write before every entry";
        // Written at the start of a retrace, not after it has passed.
        if (c.retraces_per_step > 0) {
          EXPECT_TRUE(palette.written_in_retrace);
        }
      }
      if (c.retraces_per_step == 0) {
        EXPECT_EQ(card.status_reads, 0);
      }
    }
  }
}

}  // namespace
