// The picture as one sixel image: every pixel a k x k block, one colour
// register per palette index; or the part of it that changed since a picture
// the terminal shows, drawn over that one.
#pragma once
#include <cstdint>
#include <string>

#include "host/terminal/graphics/picture_change.h"

// The percent a sixel colour register holds for an 8-bit colour value. It is
// the nearest percent unless that one would come back, in a terminal that
// truncates percent to 8 bits, on another 6-bit DAC level: then one more.
int32_t sixel_percent(int32_t value);

// Appends to out the device control string of the picture (64000 indices, 768
// colours 0..255) scaled by k >= 1: 320k x 200k pixels at a 1:1 aspect,
// shown from the cursor. The last band ends without a new line, so the cursor
// stays on the picture's last rows. Nothing when k < 1 or k > 320.
void sixel_picture(const uint8_t* indices, const uint8_t* colours, int32_t k, std::string& out);

// Appends to out a sixel image of the window of the picture scaled by k, to be
// shown with its top left at the window's place, every pixel of the window
// painted (a terminal may show its own background, not the picture before,
// through pixels an image leaves unset), and only the registers they use.
// Nothing when k < 1 or k > 320, or the window is empty or not inside the picture.
void sixel_window(const uint8_t* indices, const uint8_t* colours, int32_t k, const PixelWindow& window,
                  std::string& out);
