// The console keyboard's own script: a key pressed after a number of frames.
#pragma once
#include <cstdint>

// From now on, a carriage return is waiting once key_tests key tests have been
// made in mode 13h, counted from now (0: at once); -1 for no scripted key.
// Also forgets a key seen and not yet read.
void console_keyboard_script(int64_t key_tests);
