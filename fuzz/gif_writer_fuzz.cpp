// Any bytes as up to four images for the GIF writer's LZW: compressed together
// they must each give the bytes the one-image encoder gives. The first byte
// says how many images and narrows the pixels to a few values (so runs, repeats
// and a full dictionary come often), the next three where the rest is cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/gif_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t count = 1 + (data[0] & 3);
  const uint8_t narrowing = static_cast<uint8_t>(0xFF >> (data[0] >> 5));
  std::vector<uint8_t> pixels(data + 4, data + size);
  for (uint8_t& pixel : pixels) pixel &= narrowing;
  // Image i is pixels[cut[i] .. cut[i + 1]); cuts may meet, giving images of no pixels.
  std::vector<size_t> cut{0};
  for (size_t i = 1; i < count; ++i) cut.push_back(std::max(cut.back(), pixels.size() * data[i] / 255));
  cut.push_back(pixels.size());

  std::vector<std::string> together(count);
  std::vector<std::string*> outs;
  std::vector<const uint8_t*> starts;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < count; ++i) {
    outs.push_back(&together[i]);
    starts.push_back(pixels.data() + cut[i]);
    sizes.push_back(cut[i + 1] - cut[i]);
  }
  gif_append_lzw_together(outs.data(), starts.data(), sizes.data(), count);
  for (size_t i = 0; i < count; ++i) {
    std::string alone;
    if (sizes[i] > 0) gif_append_lzw(alone, starts[i], static_cast<int32_t>(sizes[i]), 1, 0);
    if (alone != together[i]) std::abort();
  }
  return 0;
}
