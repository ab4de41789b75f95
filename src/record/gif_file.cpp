#include "record/gif_file.h"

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

// One a thread: frames are compressed on several threads at once.
thread_local Dictionary dictionary;

// The encoder between pixels. Besides the dictionary it keeps the strings of
// one pixel value repeated (the picture's first pixel, mostly its background):
// a run of it is matched by counting, not by a lookup a pixel. They are the
// strings the lookups would find: the value k times is known for every k up to
// the longest known, since each is added as the one before followed by the value.
class LzwEncoder {
 public:
  LzwEncoder(std::string& out, int32_t run_value) : codes_(out), run_value_(run_value) {
    start_table();
    codes_.put(clear_code, code_width_);
  }

  // The string prefix followed by pixel is not known: prefix goes out, and the
  // longer string gets the next code, or the table starts again when it is full.
  void miss(int32_t prefix, int32_t pixel, uint32_t key, uint32_t slot) {
    put(prefix);
    if (next_code_ < code_limit) {
      dictionary.add(slot, key, next_code_);
      if (pixel == run_value_ && prefix == run_code_[longest_run_]) {
        run_code_[++longest_run_] = next_code_;
        run_length_[next_code_] = static_cast<uint16_t>(longest_run_);
      }
      ++next_code_;
    } else {
      codes_.put(clear_code, code_width_);
      start_table();
    }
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
      // The longest known run followed by one more is new.
      const int32_t longest = run_code_[length];
      const uint32_t key = static_cast<uint32_t>(longest) << 8 | static_cast<uint32_t>(run_value_);
      uint32_t slot = 0;
      dictionary.find(key, slot);
      miss(longest, run_value_, key, slot);
      length = 1;
      --count;
    }
  }

  bool continues_run(int32_t prefix, int32_t pixel) const { return pixel == run_value_ && run_length_[prefix] != 0; }

  void finish(int32_t prefix) {
    put(prefix);
    // The decoder adds an entry for that code too before it reads the next.
    if (next_code_ < code_limit) ++next_code_;
    put(end_code);
    codes_.finish();
  }

 private:
  // The decoder adds each entry one code later than we do, so a wider code
  // starts only once the entry that filled the width is in both tables.
  void put(int32_t code) {
    if (next_code_ > (1 << code_width_) && code_width_ < 12) ++code_width_;
    codes_.put(code, code_width_);
  }

  void start_table() {
    dictionary.forget();
    code_width_ = 9;
    next_code_ = first_free_code;
    std::memset(run_length_, 0, sizeof run_length_);
    longest_run_ = 1;
    run_code_[1] = run_value_;
    run_length_[run_value_] = 1;
  }

  CodeWriter codes_;
  int32_t code_width_ = 9;
  int32_t next_code_ = first_free_code;
  int32_t run_value_;
  int32_t longest_run_ = 1;
  int32_t run_code_[code_limit + 1];  // the code of the run value k times, k = 1 .. longest_run_
  uint16_t run_length_[code_limit];   // k for those codes, 0 for the others
};

}  // namespace

void gif_append_lzw(std::string& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (width <= 0 || height <= 0) return;
  LzwEncoder encoder(out, pixels[0]);
  int32_t prefix = pixels[0];
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + y * stride;
    int32_t x = y == 0 ? 1 : 0;
    while (x < width) {
      const int32_t pixel = row[x];
      if (encoder.continues_run(prefix, pixel)) {
        int32_t end = x + 1;
        while (end < width && row[end] == pixel) ++end;
        prefix = encoder.extend_run(prefix, end - x);
        x = end;
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(pixel);
      uint32_t slot = 0;
      const int32_t known = dictionary.find(key, slot);
      if (known >= 0) {
        prefix = known;
      } else {
        encoder.miss(prefix, pixel, key, slot);
        prefix = pixel;
      }
      ++x;
    }
  }
  encoder.finish(prefix);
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
