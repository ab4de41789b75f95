// The picture as one sixel image: every pixel a k x k block, one colour
// register per palette index, written afresh with every picture.
#pragma once
#include <cstdint>
#include <string>

// The percent a sixel colour register holds for an 8-bit colour value. It is
// the nearest percent unless that one would come back, in a terminal that
// truncates percent to 8 bits, on another 6-bit DAC level: then one more.
int32_t sixel_percent(int32_t value);

// Appends to out the device control string of the picture (64000 indices, 768
// colours 0..255) scaled by k >= 1: 320k x 200k pixels at a 1:1 aspect,
// shown from the cursor. The last band ends without a new line, so the cursor
// stays on the picture's last rows. Nothing when k < 1.
void sixel_picture(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& out);
