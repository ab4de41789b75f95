// Fades of the whole DAC in 64 steps, one component at a time in 8.8 fixed
// point, each step written just after the retraces it waits for.
#include "vga/fades.h"

namespace {

constexpr int32_t fade_steps = 64;
constexpr int32_t palette_bytes = 768;

struct FadeWork {
  int16_t accumulators[palette_bytes];  // 8.8: the shown component and its fraction
  int16_t increments[palette_bytes];
  Palette working;
};

// Kept to 16 bits as the 16-bit registers hold it (modular, never overflowing).
int16_t add_16(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

// The palette is complete before the wait, so the write follows the retrace start at once.
void fade_step(FadeWork& work, int32_t count) {
  for (int32_t j = 0; j < palette_bytes; ++j) {
    work.accumulators[j] = add_16(work.accumulators[j], work.increments[j]);
    work.working[j] = static_cast<uint8_t>(work.accumulators[j] >> 8);
  }
  for (int32_t wait = 0; wait < count; ++wait) wait_retrace();
  set_palette(work.working);
}

}  // namespace

void fade_in(const Palette target, int32_t count) {
  FadeWork work{};
  for (int32_t j = 0; j < palette_bytes; ++j) {
    work.increments[j] = static_cast<int16_t>(target[j] * 256 / fade_steps);
  }
  for (int32_t step = 0; step < fade_steps; ++step) fade_step(work, count);
}

void fade_out(int32_t count) {
  FadeWork work{};
  get_palette(work.working);
  for (int32_t j = 0; j < palette_bytes; ++j) {
    work.accumulators[j] = static_cast<int16_t>(work.working[j] * 256);
    work.increments[j] = static_cast<int16_t>(work.working[j] * 256 / -fade_steps);
  }
  for (int32_t step = 0; step < fade_steps; ++step) fade_step(work, count);
}
