// The colour registers as the program sees them through ports 0x3C7..0x3C9.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace {

// Plays sequences of port writes and checked reads against the emulated colour registers. Each
// table case is a list of steps run in order, and a second test sweeps the whole palette. The
// registers keep their contents and positions from one case to the next, so a case that uses the
// data port 0x3C9 first sets an index through 0x3C8 or 0x3C7.
struct PortStep {
  bool write;
  uint16_t port;
  uint8_t value;  // written, or expected from the read
};

// Both helpers are named from the program's side: out sends a value to a port, in reads one and
// carries the value it must return.
PortStep out(uint16_t port, uint8_t value) { return {true, port, value}; }
PortStep in(uint16_t port, uint8_t expected) { return {false, port, expected}; }

struct DacCase {
  std::string name;
  std::vector<PortStep> steps;
};

// An entry is three data bytes, red, green and blue, and the position moves on after the third. So
// index 7 followed by bytes 1 to 6 leaves 1, 2, 3 in entry 7 and 4, 5, 6 in entry 8. The read and
// write sides advance separately, which the interleaved cases check. Bytes are cut to 6 bits: 0x40
// reads back as 0, 0xFF and 0x7F as 63.
const std::vector<DacCase>& dac_cases() {
  static const std::vector<DacCase> cases = {
      {"an entry written is read back",
       {out(0x3C8, 5), out(0x3C9, 10), out(0x3C9, 20), out(0x3C9, 30), out(0x3C7, 5), in(0x3C9, 10), in(0x3C9, 20),
        in(0x3C9, 30)}},
      {"the write position moves on after blue",
       {out(0x3C8, 7), out(0x3C9, 1), out(0x3C9, 2), out(0x3C9, 3), out(0x3C9, 4), out(0x3C9, 5), out(0x3C9, 6),
        out(0x3C7, 8), in(0x3C9, 4), in(0x3C9, 5), in(0x3C9, 6), out(0x3C7, 7), in(0x3C9, 1), in(0x3C9, 2),
        in(0x3C9, 3)}},
      {"the read position moves on after blue",
       {out(0x3C8, 40), out(0x3C9, 11), out(0x3C9, 12), out(0x3C9, 13), out(0x3C9, 14), out(0x3C9, 15), out(0x3C9, 16),
        out(0x3C7, 40), in(0x3C9, 11), in(0x3C9, 12), in(0x3C9, 13), in(0x3C9, 14), in(0x3C9, 15), in(0x3C9, 16)}},
      {"writing wraps from entry 255 to entry 0",
       {out(0x3C8, 255), out(0x3C9, 1), out(0x3C9, 2), out(0x3C9, 3), out(0x3C9, 4), out(0x3C9, 5), out(0x3C9, 6),
        out(0x3C7, 0), in(0x3C9, 4), in(0x3C9, 5), in(0x3C9, 6)}},
      {"reading wraps from entry 255 to entry 0",
       {out(0x3C8, 255), out(0x3C9, 7), out(0x3C9, 8), out(0x3C9, 9), out(0x3C9, 17), out(0x3C9, 18), out(0x3C9, 19),
        out(0x3C7, 255), in(0x3C9, 7), in(0x3C9, 8), in(0x3C9, 9), in(0x3C9, 17), in(0x3C9, 18), in(0x3C9, 19)}},
      {"writes keep the low 6 bits",
       {out(0x3C8, 9), out(0x3C9, 0x40), out(0x3C9, 0xFF), out(0x3C9, 0x7F), out(0x3C7, 9), in(0x3C9, 0),
        in(0x3C9, 63), in(0x3C9, 63)}},
      {"a read index between writes does not move the write position",
       {out(0x3C8, 20), out(0x3C9, 50), out(0x3C9, 51), out(0x3C9, 52), out(0x3C8, 21), out(0x3C9, 33),
        out(0x3C7, 20), in(0x3C9, 50), out(0x3C9, 34), out(0x3C9, 35), out(0x3C7, 21), in(0x3C9, 33), in(0x3C9, 34),
        in(0x3C9, 35)}},
      {"a write index between reads does not move the read position",
       {out(0x3C8, 30), out(0x3C9, 1), out(0x3C9, 2), out(0x3C9, 3), out(0x3C7, 30), in(0x3C9, 1), out(0x3C8, 31),
        out(0x3C9, 60), in(0x3C9, 2), in(0x3C9, 3)}},
      {"an index write starts the entry over at red",
       {out(0x3C8, 3), out(0x3C9, 11), out(0x3C9, 12), out(0x3C8, 3), out(0x3C9, 21), out(0x3C9, 22), out(0x3C9, 23),
        out(0x3C7, 3), in(0x3C9, 21), out(0x3C7, 3), in(0x3C9, 21), in(0x3C9, 22), in(0x3C9, 23)}},
      {"the write index reads back where writing will go next",
       {out(0x3C8, 254), in(0x3C8, 254), out(0x3C9, 0), out(0x3C9, 0), out(0x3C9, 0), in(0x3C8, 255), out(0x3C9, 0),
        out(0x3C9, 0), out(0x3C9, 0), in(0x3C8, 0)}},
      {"the state register tells which index was written last",
       {out(0x3C7, 0), in(0x3C7, 3), out(0x3C8, 0), in(0x3C7, 0)}},
      {"a port nothing answers reads 0xFF", {out(0x3C0, 5), in(0x3C0, 0xFF), in(0x3C6, 0xFF)}},
  };
  return cases;
}

TEST(DacPorts, SequencesBehaveAsTheColourRegisters) {
  for (const DacCase& c : dac_cases()) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const PortStep& step = c.steps[i];
      if (step.write) {
        port_write(step.port, step.value);
      } else {
        // std::hex comes after the step number, so the step prints in decimal and only the port in
        // hexadecimal.
        EXPECT_EQ(port_read(step.port), step.value) << "step " << i << ", port 0x" << std::hex << step.port;
      }
    }
  }
}

// In each round byte j holds (level + j) % 64, so over the 64 rounds every byte takes each value
// from 0 to 63. Neighbouring bytes differ, so data shifted by one position is noticed.
TEST(DacPorts, EveryEntryHoldsEverySixBitValue) {
  for (int32_t level = 0; level < 64; ++level) {
    port_write(0x3C8, 0);
    // 768 bytes are 256 entries of three colours, reached from one index write by the automatic
    // advance alone.
    for (int32_t j = 0; j < 768; ++j) port_write(0x3C9, static_cast<uint8_t>((level + j) % 64));
    port_write(0x3C7, 0);
    for (int32_t j = 0; j < 768; ++j) {
      ASSERT_EQ(port_read(0x3C9), (level + j) % 64) << "byte " << j;
    }
  }
}

}  // namespace
