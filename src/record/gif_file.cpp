#include "record/gif_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int32_t clear_code = 256;
constexpr int32_t end_code = 257;
constexpr int32_t first_free_code = 258;
// Codes are at most 12 bits; as giflib does, the table starts again once 4095
// would be given, so the same images give the same bytes.
constexpr int32_t code_limit = 4095;

void append_u16(std::string& out, int32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void append_colours(std::string& out, const uint8_t colours[768]) {
  out.append(reinterpret_cast<const char*>(colours), 768);
}

// The strings the encoder knows: a code followed by a pixel, key (prefix << 8 |
// pixel), to the code of the longer string, in an open-addressed table. Each
// pixel's lookup waits on the one before (its prefix is that lookup's result),
// so the slot is the prefix times 5 (one address add) and a spread of the pixel
// worked out beside the chain, one exclusive or. The table has eight slots for
// each code, more than the first-level cache holds: a probe that goes on past
// a collision mispredicts, and with two images encoded at once each
// misprediction throws away the other's work too, which costs more than the
// reads from the second-level cache. The code is read from its own array
// beside the key's comparison. No key is all ones (codes are at most 12 bits),
// which marks an empty slot.
class Dictionary {
 public:
  static constexpr int32_t slot_bits = 15;
  static constexpr uint32_t slots = 1u << slot_bits;
  static constexpr uint32_t empty = 0xFFFFFFFF;
  static constexpr uint32_t empty_least = empty ^ ((1u << 20) - 1);  // the empty mark exclusive-or any key

  void forget() {
    static_assert(empty == 0xFFFFFFFF, "every byte of an empty slot set");
    std::memset(key_, 0xFF, sizeof key_);
  }

  // Where the strings prefix + pixel start to be looked for; prefix < 4096.
  static uint32_t first_slot(int32_t prefix, int32_t pixel) {
    return (static_cast<uint32_t>(prefix) * 5 ^ pixel_spread(pixel)) & (slots - 1);
  }

  // The slot of key, or of the empty slot where it would go, from slot on, and
  // what that slot holds. Whether the key is known is as likely as not, so both
  // ends of the probe are one test, which the processor predicts; only a
  // collision goes on. The entry exclusive-or the key is 0 for the key, at least
  // empty_least for the empty slot (keys have 20 bits), and between for another
  // key: one less than it wraps the two ends above all the rest.
  struct Probed {
    uint32_t slot;
    uint32_t entry;
  };
  __attribute__((always_inline)) Probed probe(uint32_t key, uint32_t slot) const {
    for (;;) {
      const uint32_t entry = key_[slot];
      if ((entry ^ key) - 1 >= empty_least - 1) return {slot, entry};
      slot = (slot + 1) & (slots - 1);
    }
  }

  int32_t code(uint32_t slot) const { return code_[slot]; }

  void set(uint32_t slot, uint32_t key, int32_t code) {
    key_[slot] = key;
    code_[slot] = static_cast<uint16_t>(code);
  }

 private:
  // The pixel's bits spread over the slot number, high ones from the multiply.
  static uint32_t pixel_spread(int32_t pixel) { return (static_cast<uint32_t>(pixel) * 2654435761u) >> (32 - slot_bits); }

  uint32_t key_[slots];
  uint16_t code_[slots];
};

// The codes of one image, then its packed bytes.
thread_local std::vector<uint8_t> packed_bytes;

// The encoder between pixels: the codes go into a list, the clear code where
// the table starts again; their widths follow from the list alone (packed).
// Besides the dictionary it keeps the strings of one pixel value repeated (the
// picture's first pixel, mostly its background): a run of it is matched by
// counting, not by a lookup a pixel. They are the strings the lookups would
// find: the value k times is known for every k up to the longest known, since
// each is added as the one before followed by the value.
class LzwEncoder {
 public:
  LzwEncoder(Dictionary& dictionary, uint16_t* codes, int32_t run_value)
      : dictionary_(dictionary), codes_(codes), run_value_(run_value) {
    start_table();
  }

  // A new image into the same dictionary.
  void restart(uint16_t* codes, int32_t run_value) {
    codes_ = codes;
    count_ = 0;
    run_value_ = run_value;
    start_table();
  }

  // The string prefix + pixel after prefix: a lookup without a branch on its
  // outcome. Where it is not known, prefix goes out and the longer string gets
  // the next code (the slot is empty then, and a known entry is written as it
  // was). The table starts again once a miss finds it full: that miss's entry,
  // code 4095, is forgotten with it. A run string followed by the run value
  // never comes here (continues_run takes it), so no run grows longer.
  __attribute__((always_inline)) int32_t step(int32_t prefix, int32_t pixel) {
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
    const Dictionary::Probed probed = dictionary_.probe(key, Dictionary::first_slot(prefix, pixel));
    const uint32_t slot = probed.slot;
    const int32_t known = probed.entry == key ? 1 : 0;
    const int32_t keep = -known;  // all ones where known
    const int32_t longer = next_code_ ^ ((dictionary_.code(slot) ^ next_code_) & keep);
    dictionary_.set(slot, key, longer);
    codes_[count_] = static_cast<uint16_t>(prefix);
    count_ += static_cast<size_t>(known ^ 1);
    next_code_ += known ^ 1;
    if (next_code_ > code_limit) start_table();
    return pixel ^ ((longer ^ pixel) & keep);
  }

  // A run of count pixels of the run value after the string prefix, itself a
  // run of it; the code of the string it ends in.
  int32_t extend_run(int32_t prefix, int32_t count) {
    int32_t length = run_length_[prefix];
    for (;;) {
      const int32_t known = longest_run_ - length < count ? longest_run_ - length : count;
      length += known;
      count -= known;
      if (count == 0) return run_code_[length];
      lengthen_longest_run();
      length = 1;
      --count;
    }
  }

  bool continues_run(int32_t prefix, int32_t pixel) const { return pixel == run_value_ && run_length_[prefix] != 0; }

  // The number of codes listed, the last and the end code included.
  size_t finish(int32_t prefix) {
    codes_[count_++] = static_cast<uint16_t>(prefix);
    codes_[count_++] = end_code;
    return count_;
  }

 private:
  // The longest known run followed by one more, which is not known: it goes
  // out and becomes the longest run, unless the table is full.
  void lengthen_longest_run() {
    const int32_t prefix = run_code_[longest_run_];
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(run_value_);
    const uint32_t slot = dictionary_.probe(key, Dictionary::first_slot(prefix, run_value_)).slot;
    codes_[count_++] = static_cast<uint16_t>(prefix);
    if (next_code_ == code_limit) {
      start_table();
      return;
    }
    dictionary_.set(slot, key, next_code_);
    run_code_[++longest_run_] = next_code_;
    run_length_[next_code_] = static_cast<uint16_t>(longest_run_);
    ++next_code_;
  }

  void start_table() {
    codes_[count_++] = clear_code;
    dictionary_.forget();
    next_code_ = first_free_code;
    std::memset(run_length_, 0, sizeof run_length_);
    longest_run_ = 1;
    run_code_[1] = run_value_;
    run_length_[run_value_] = 1;
  }

  Dictionary& dictionary_;
  uint16_t* codes_;
  size_t count_ = 0;
  int32_t next_code_ = first_free_code;
  int32_t run_value_;
  int32_t longest_run_ = 1;
  // The code of the run value k times, k = 1 .. longest_run_, and k for those
  // codes, 0 for the others.
  int32_t run_code_[code_limit + 1];
  uint16_t run_length_[code_limit + 1];
};

// The codes packed low bit first at their widths: 9 bits after each clear
// code, one more once the decoder's table (an entry a code, one code behind
// ours) has filled the width; then cut into sub-blocks of at most 255 bytes.
void append_packed(std::string& out, const uint16_t* codes, size_t count) {
  packed_bytes.resize(count * 12 / 8 + 16);
  uint8_t* bytes = packed_bytes.data();
  size_t at = 0;
  uint64_t bits = 0;
  int32_t bit_count = 0;
  int32_t width = 9;
  int32_t next_code = first_free_code;
  for (size_t i = 0; i < count; ++i) {
    const int32_t code = codes[i];
    if (code != clear_code && next_code > (1 << width) && width < 12) ++width;
    bits |= static_cast<uint64_t>(code) << bit_count;
    bit_count += width;
    std::memcpy(bytes + at, &bits, sizeof bits);
    const int32_t whole_bytes = bit_count >> 3;
    at += static_cast<size_t>(whole_bytes);
    bits >>= whole_bytes * 8;
    bit_count &= 7;
    if (code == clear_code) {
      width = 9;
      next_code = first_free_code;
    } else if (next_code < code_limit) {
      ++next_code;
    }
  }
  if (bit_count > 0) bytes[at++] = static_cast<uint8_t>(bits);
  for (size_t block = 0; block < at; block += 255) {
    const size_t length = at - block < 255 ? at - block : 255;
    out.push_back(static_cast<char>(length));
    out.append(reinterpret_cast<const char*>(bytes + block), length);
  }
  out.push_back(0);
}

// Where the run of value that starts at from ends, at most at end: eight
// pixels a step, the first other one found from the lowest differing byte.
const uint8_t* run_end(const uint8_t* from, const uint8_t* end, uint8_t value) {
  const uint64_t repeated = 0x0101010101010101u * value;
  while (end - from >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, from, sizeof word);
    const uint64_t differing = word ^ repeated;
    if (differing != 0) {
      // Little-endian bytes on the hosts that record; big-endian counts from the top.
      if constexpr (std::endian::native == std::endian::little) return from + std::countr_zero(differing) / 8;
      else return from + std::countl_zero(differing) / 8;
    }
    from += 8;
  }
  while (from < end && *from == value) ++from;
  return from;
}

// Pixels of one image still to encode, and the string matched so far.
struct Lane {
  const uint8_t* at;
  const uint8_t* end;
  int32_t prefix;
};

// A run is counted at most this long at a time, so its length fits the
// encoder's counts; what follows goes on from the run string it ends in.
constexpr ptrdiff_t longest_counted_run = ptrdiff_t{1} << 30;

// One step of a lane: a run of the run value by counting, or one pixel by lookup.
__attribute__((always_inline)) inline void advance(LzwEncoder& encoder, Lane& lane) {
  const int32_t pixel = *lane.at;
  if (encoder.continues_run(lane.prefix, pixel)) {
    const uint8_t* limit = lane.end - lane.at > longest_counted_run ? lane.at + longest_counted_run : lane.end;
    const uint8_t* stop = run_end(lane.at + 1, limit, static_cast<uint8_t>(pixel));
    lane.prefix = encoder.extend_run(lane.prefix, static_cast<int32_t>(stop - lane.at));
    lane.at = stop;
    return;
  }
  lane.prefix = encoder.step(lane.prefix, pixel);
  ++lane.at;
}

// Images encoded at a time in one thread: each pixel's lookup waits on the one
// before, so the processor overlaps the lookups of the images.
constexpr size_t lanes_together = gif_images_together;

// What an image's encoding needs besides its encoder: a dictionary and the list
// of its codes. A set for each image encoded at once, a thread each: frames are
// compressed on several threads at once.
struct LaneTables {
  Dictionary dictionary;
  std::vector<uint16_t> codes;
};
thread_local std::unique_ptr<LaneTables[]> lane_tables;

LaneTables& tables_of_lane(size_t lane) {
  if (!lane_tables) lane_tables = std::make_unique<LaneTables[]>(lanes_together);
  return lane_tables[lane];
}

// Room for the codes of pixel_count pixels: at most a code a pixel, a clear
// code every 3837 codes, the first, the end.
uint16_t* code_room(LaneTables& tables, size_t pixel_count) {
  tables.codes.resize(pixel_count + pixel_count / (code_limit - first_free_code) + 4);
  return tables.codes.data();
}

}  // namespace

void gif_append_lzw(std::string& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (width <= 0 || height <= 0) return;
  LaneTables& tables = tables_of_lane(0);
  uint16_t* codes = code_room(tables, static_cast<size_t>(width) * static_cast<size_t>(height));
  LzwEncoder encoder(tables.dictionary, codes, pixels[0]);
  Lane lane{pixels + 1, pixels + width, pixels[0]};
  for (int32_t y = 0; y < height; ++y) {
    if (y > 0) {
      lane.at = pixels + static_cast<ptrdiff_t>(y) * stride;
      lane.end = lane.at + width;
    }
    while (lane.at < lane.end) advance(encoder, lane);
  }
  append_packed(out, codes, encoder.finish(lane.prefix));
}

void gif_append_lzw_together(std::string* const* outs, const uint8_t* const* pixels, const size_t* pixel_counts,
                             size_t count) {
  // Each lane takes the next image once its own is done; the last ones finish alone.
  size_t next_image = 0;
  auto find_image = [&]() {
    while (next_image < count && pixel_counts[next_image] == 0) ++next_image;
    return next_image < count;
  };
  std::optional<LzwEncoder> encoders[lanes_together];
  Lane lanes[lanes_together];
  size_t image_of[lanes_together];
  size_t busy = 0;  // lanes 0 .. busy - 1 have an image
  auto start_lane = [&](size_t k) {
    LaneTables& tables = tables_of_lane(k);
    const size_t image = next_image++;
    const uint8_t* first = pixels[image];
    uint16_t* codes = code_room(tables, pixel_counts[image]);
    if (encoders[k]) encoders[k]->restart(codes, first[0]);
    else encoders[k].emplace(tables.dictionary, codes, first[0]);
    lanes[k] = Lane{first + 1, first + pixel_counts[image], first[0]};
    image_of[k] = image;
  };
  auto finish_lane = [&](size_t k) {
    append_packed(*outs[image_of[k]], tables_of_lane(k).codes.data(), encoders[k]->finish(lanes[k].prefix));
  };
  while (busy < lanes_together && find_image()) start_lane(busy++);
  size_t emptied = lanes_together;  // the lane whose image ran out first, finished
  if (busy == lanes_together) {
    for (;;) {
      for (;;) {
        bool all_going = true;
#pragma GCC unroll 4
        for (size_t k = 0; k < lanes_together; ++k) all_going &= lanes[k].at < lanes[k].end;
        if (!all_going) break;
#pragma GCC unroll 4
        for (size_t k = 0; k < lanes_together; ++k) advance(*encoders[k], lanes[k]);
      }
      size_t k = 0;
      while (lanes[k].at < lanes[k].end) ++k;
      finish_lane(k);
      if (!find_image()) {
        // The others finish alone.
        emptied = k;
        break;
      }
      start_lane(k);
    }
  }
  for (size_t k = 0; k < busy; ++k) {
    if (k == emptied) continue;
    while (lanes[k].at < lanes[k].end) advance(*encoders[k], lanes[k]);
    finish_lane(k);
  }
}

void gif_append_header(std::string& out, const uint8_t global_colours[768], int32_t width, int32_t height) {
  out.append("GIF89a", 6);
  append_u16(out, width);
  append_u16(out, height);
  out.push_back(static_cast<char>(0xF7));  // a global table of 256 entries, 8 bits of colour resolution
  out.push_back(0);                        // background index
  out.push_back(0);                        // square pixels
  append_colours(out, global_colours);
  // Loop for ever, as an animation on a page is expected to.
  static const char application[] = "\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00";
  out.append(application, sizeof application - 1);
}

void gif_append_frame_start(std::string& out, int32_t delay, int32_t left, int32_t top, int32_t width, int32_t height,
                            const uint8_t* local_colours) {
  // Graphic control: leave the frame in place, this delay, no transparency
  // (the unused transparent index 255, as giflib writes it).
  out.append("\x21\xF9\x04\x04", 4);
  append_u16(out, delay);
  out.push_back(static_cast<char>(0xFF));
  out.push_back(0);

  out.push_back(0x2C);
  append_u16(out, left);
  append_u16(out, top);
  append_u16(out, width);
  append_u16(out, height);
  out.push_back(static_cast<char>(local_colours != nullptr ? 0x87 : 0x00));
  if (local_colours != nullptr) append_colours(out, local_colours);
  out.push_back(8);  // the LZW code size of 8-bit pixels
}

void gif_append_frame(std::string& out, int32_t delay, int32_t left, int32_t top, int32_t width, int32_t height,
                      const uint8_t* pixels, int32_t stride, const uint8_t* local_colours) {
  gif_append_frame_start(out, delay, left, top, width, height, local_colours);
  gif_append_lzw(out, pixels, width, height, stride);
}

void gif_append_trailer(std::string& out) { out.push_back(0x3B); }
