// The off-screen picture that the filler draws into and the frame clears and copies.
#pragma once
#include <cstdint>

extern uint8_t back_buffer[64000];
