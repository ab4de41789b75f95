// Bytes for the terminal outside tmux: tmux hands a "tmux;" device control
// string on, with its doubled escapes made single, where allow-passthrough is on.
#pragma once
#include <cstddef>
#include <string>

// True inside tmux: the value of TMUX (null when unset) is set and not empty.
bool inside_tmux(const char* tmux);

// Appends bytes wrapped for passthrough: ESC P tmux; ..., every ESC doubled, ESC \.
void tmux_wrap(const char* bytes, size_t length, std::string& out);
