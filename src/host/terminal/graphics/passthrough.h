// Bytes for the terminal outside a terminal multiplexer: tmux hands a "tmux;"
// device control string on, with its doubled escapes made single, where
// allow-passthrough is on; GNU screen hands on the text of every device
// control string, up to 768 bytes of it, where ESC ESC stands for one ESC.
#pragma once
#include <cstddef>
#include <string>

enum class Passthrough { none, tmux, screen };

// From the environment: tmux where TMUX is set and not empty, else screen
// where STY is (null when unset), else none.
Passthrough passthrough_from(const char* tmux, const char* sty);

// True inside tmux: the value of TMUX (null when unset) is set and not empty.
bool inside_tmux(const char* tmux);

// Appends bytes wrapped for passthrough: ESC P tmux; ..., every ESC doubled, ESC \.
void tmux_wrap(const char* bytes, size_t length, std::string& out);

// Appends bytes wrapped for screen: ESC P ... ESC \ pieces of at most 760
// bytes each; where the bytes hold ESC \, the ESC ends a piece and the next
// piece starts with the backslash. The bytes must not hold ESC ESC.
void screen_wrap(const char* bytes, size_t length, std::string& out);

// Appends bytes as the passthrough needs them (unchanged for none).
void passthrough_wrap(Passthrough passthrough, const char* bytes, size_t length, std::string& out);
