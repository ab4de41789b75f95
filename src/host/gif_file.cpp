#include "host/gif_file.h"

#include <cstring>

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

// Codes packed low bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}

  void put(int32_t code, int32_t width) {
    bits_ |= static_cast<uint64_t>(code) << bit_count_;
    bit_count_ += width;
    while (bit_count_ >= 8) {
      block_[block_length_++] = static_cast<uint8_t>(bits_ & 0xFF);
      bits_ >>= 8;
      bit_count_ -= 8;
      if (block_length_ == 255) flush_block();
    }
  }

  void finish() {
    if (bit_count_ > 0) {
      block_[block_length_++] = static_cast<uint8_t>(bits_ & 0xFF);
      bits_ = 0;
      bit_count_ = 0;
    }
    if (block_length_ > 0) flush_block();
    out_.push_back(0);
  }

 private:
  void flush_block() {
    out_.push_back(static_cast<char>(block_length_));
    out_.append(reinterpret_cast<const char*>(block_), block_length_);
    block_length_ = 0;
  }

  std::string& out_;
  uint64_t bits_ = 0;
  int32_t bit_count_ = 0;
  uint8_t block_[255];
  int32_t block_length_ = 0;
};

// The strings the encoder knows: a code followed by a pixel (20 bits), to the
// code of the longer string (12 bits), both in one word of an open-addressed
// table small enough to stay in the first-level cache. No entry has the key of
// code 4095 followed by a pixel, since 4095 is never given, so an all-ones word
// marks an empty slot.
class Dictionary {
 public:
  void forget() { std::memset(slot_, 0xFF, sizeof slot_); }

  // The code of the string key, or -1; slot receives where it would be added.
  int32_t find(uint32_t key, uint32_t& slot) const {
    slot = (key * 2654435761u) >> (32 - slot_bits);
    for (;;) {
      const uint32_t entry = slot_[slot];
      if (entry == empty) return -1;
      if (entry >> 12 == key) return static_cast<int32_t>(entry & 0xFFF);
      slot = (slot + 1) & (slots - 1);
    }
  }

  void add(uint32_t slot, uint32_t key, int32_t code) { slot_[slot] = key << 12 | static_cast<uint32_t>(code); }

 private:
  static constexpr int32_t slot_bits = 13;
  static constexpr uint32_t slots = 1u << slot_bits;
  static constexpr uint32_t empty = 0xFFFFFFFF;
  uint32_t slot_[slots];
};

Dictionary dictionary;

}  // namespace

void gif_append_lzw(std::string& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  CodeWriter codes(out);
  int32_t code_width = 9;
  int32_t next_code = first_free_code;
  dictionary.forget();
  codes.put(clear_code, code_width);
  int32_t prefix = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t pixel = row[x];
      if (prefix < 0) {
        prefix = pixel;
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
      uint32_t slot = 0;
      const int32_t known = dictionary.find(key, slot);
      if (known >= 0) {
        prefix = known;
        continue;
      }
      // The decoder adds each entry one code later than we do, so a wider code
      // starts only once the entry that filled the width is in both tables.
      if (next_code > (1 << code_width) && code_width < 12) ++code_width;
      codes.put(prefix, code_width);
      if (next_code < code_limit) {
        dictionary.add(slot, key, next_code++);
      } else {
        codes.put(clear_code, code_width);
        dictionary.forget();
        code_width = 9;
        next_code = first_free_code;
      }
      prefix = pixel;
    }
  }
  if (prefix >= 0) {
    if (next_code > (1 << code_width) && code_width < 12) ++code_width;
    codes.put(prefix, code_width);
    // The decoder adds an entry for that code too before it reads the next.
    if (next_code < code_limit) ++next_code;
  }
  if (next_code > (1 << code_width) && code_width < 12) ++code_width;
  codes.put(end_code, code_width);
  codes.finish();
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

void gif_append_frame(std::string& out, int32_t delay, int32_t left, int32_t top, int32_t width, int32_t height,
                      const uint8_t* pixels, int32_t stride, const uint8_t* local_colours) {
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
  gif_append_lzw(out, pixels, width, height, stride);
}

void gif_append_trailer(std::string& out) { out.push_back(0x3B); }
