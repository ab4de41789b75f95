/*
 * Walks the input one character at a time, turning each into a small piece that is either the
 * bytes themselves or an escape, and adds that piece whole or stops. The other two appenders only
 * work out how much input to hand to that loop. The length is passed in and returned, so calls can
 * be chained on one buffer.
 */
#include "pc/printable_text.h"

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 character at from[at], with its code point, or 0.
int32_t utf8_character(const unsigned char* from, int32_t at, int32_t end, uint32_t& code_point) {
  const unsigned char lead = from[at];
  int32_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // Checked before any further byte is read, so a character cut off by the end of the input counts
  // as malformed.
  if (end - at < length) return 0;
  for (int32_t i = 1; i < length; ++i) {
    const unsigned char next = from[at + i];
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return length;
}

// C0 and DEL are single bytes and are escaped by the caller. Every range here lies below 0x10000,
// which is why four hex digits are enough.
bool is_shown_escaped(uint32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9F) || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

// Appends `piece_length` bytes, or nothing (and false) when they would not fit.
bool append_piece(char* text, int32_t capacity, int32_t& length, const char* piece, int32_t piece_length) {
  // The >= keeps one byte for the NUL: with capacity 8 and length 4, a three-byte piece fits and a
  // four-byte escape does not.
  if (length + piece_length >= capacity) return false;
  for (int32_t i = 0; i < piece_length; ++i) text[length + i] = piece[i];
  length += piece_length;
  text[length] = 0;
  return true;
}

}  // namespace

int32_t append_printable_bytes(char* text, int32_t capacity, int32_t length, const char* from, int32_t from_length) {
  if (capacity <= 0 || length < 0 || length >= capacity) return length;
  text[length] = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(from);
  int32_t at = 0;
  while (at < from_length) {
    char piece[8];
    int32_t piece_length = 0;
    int32_t used = 1;
    uint32_t code_point = 0;
    const unsigned char byte = bytes[at];
    if (byte >= 0x20 && byte < 0x7F) {
      piece[piece_length++] = static_cast<char>(byte);
    } else if (byte >= 0x80 && (used = utf8_character(bytes, at, from_length, code_point)) > 0) {
      if (is_shown_escaped(code_point)) {
        piece[piece_length++] = '\\';
        piece[piece_length++] = 'u';
        for (int32_t shift = 12; shift >= 0; shift -= 4) piece[piece_length++] = hex_digits[(code_point >> shift) & 0xF];
      } else {
        for (int32_t i = 0; i < used; ++i) piece[piece_length++] = static_cast<char>(bytes[at + i]);
      }
    } else {
      // A failed decode left 0 here. Stepping one byte keeps the loop moving and lets decoding
      // resume at the very next byte.
      used = 1;
      piece[piece_length++] = '\\';
      piece[piece_length++] = 'x';
      piece[piece_length++] = hex_digits[byte >> 4];
      piece[piece_length++] = hex_digits[byte & 0xF];
    }
    if (!append_piece(text, capacity, length, piece, piece_length)) break;
    at += used;
  }
  return length;
}

int32_t append_printable(char* text, int32_t capacity, int32_t length, const char* from) {
  int32_t from_length = 0;
  while (from[from_length] != 0) ++from_length;
  return append_printable_bytes(text, capacity, length, from, from_length);
}

int32_t append_shown_bytes(char* text, int32_t capacity, int32_t length, const char* from, int32_t from_length,
                           int32_t most_bytes) {
  const bool cut = from_length > most_bytes;
  // When the first dropped byte, from[taken], is a continuation byte, the cut moves back, at most
  // three steps. With a limit of 200 and a three-byte character at 198 to 200, taken goes 200,
  // 199, 198 and the whole character is dropped.
  int32_t taken = cut ? most_bytes : from_length;
  // A cut never splits a UTF-8 character into escapes.
  for (int32_t back = 0; cut && back < 3 && taken > 0 && (static_cast<unsigned char>(from[taken]) & 0xC0) == 0x80;
       ++back)
    --taken;
  length = append_printable_bytes(text, capacity, length, from, taken);
  if (cut) length = append_printable(text, capacity, length, "...");
  return length;
}
