// The display memory of mode 13h, at A000:0000: one byte, a palette index, per pixel.
#include "pc/pc.h"

uint8_t video_memory[display_bytes];
