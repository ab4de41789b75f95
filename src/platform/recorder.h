// The two recordings behind make_recorder, and what they share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/view.h"

std::unique_ptr<View> make_gif_recorder(const std::string& path, std::string& why);
std::unique_ptr<View> make_png_recorder(const std::string& folder, std::string& why);

// builtin_palette widened to 8 bits, as a file's colour table.
void builtin_colours(uint8_t colours[768]);

// The message for a recording that failed after it began, on standard error.
void report_recording_failure(const std::string& path, const std::string& why);

// A finished file is renamed over its path: true when nothing there, or an ordinary file or
// a link, would be replaced. A device, a pipe or a folder is never replaced.
bool may_replace(const std::string& path, std::string& why);

// The reason for the last failed system call.
std::string system_reason();
