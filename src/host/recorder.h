// The recordings of what the emulated display shows, kept beside the view that
// is shown, and what they share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/view.h"

// A path ending in ".gif" is an animated GIF of what was shown at each refresh;
// any other path is a folder of indexed PNG files, one per drawn frame.
// palette: the 768 colours (0..255) of the file's colour table, the program's
// own palette. Null, with the reason, when the path cannot be written.
std::unique_ptr<View> make_recorder(const std::string& path, const uint8_t palette[768], std::string& why);

std::unique_ptr<View> make_gif_recorder(const std::string& path, const uint8_t palette[768], std::string& why);
std::unique_ptr<View> make_png_recorder(const std::string& folder, const uint8_t palette[768], std::string& why);

// The message for a recording that failed after it began, on standard error.
void report_recording_failure(const std::string& path, const std::string& why);
