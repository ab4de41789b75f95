// Text from outside (a file name, a setting's value, a library's message) as it may be
// shown on a terminal or the text screen. Control characters (C0, DEL, C1, the last also
// as UTF-8) and the bidirectional embeddings, overrides and isolates are written as
// escapes, \x1B or \u202E, and so is every byte that is not part of well-formed UTF-8;
// the rest stays as it is.
#pragma once
#include <cstdint>

// Appends the shown form of from[0..from_length) to text, which holds `length` bytes and a
// terminating NUL within `capacity`. A piece that does not fit whole ends the text there.
// Returns the new length; text stays terminated.
int32_t append_printable_bytes(char* text, int32_t capacity, int32_t length, const char* from, int32_t from_length);

// The same for a NUL-terminated string.
int32_t append_printable(char* text, int32_t capacity, int32_t length, const char* from);

// How much of a value from outside a message echoes: at most this many bytes of it.
constexpr int32_t shown_text_most_bytes = 200;

// Appends the shown form of at most most_bytes of from[0..from_length), never half a UTF-8
// character, with "..." behind when it was cut: a value as a message echoes it.
int32_t append_shown_bytes(char* text, int32_t capacity, int32_t length, const char* from, int32_t from_length,
                           int32_t most_bytes);
