// The recordings of what the emulated display shows, kept beside the view that
// is shown, and what they share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "record/view.h"

// What a recording came to, for an owner that reports it in its own words.
struct RecordingSummary {
  std::string failure;    // why writing failed after the recording began; empty if it did not
  int64_t refreshes = 0;  // a finished GIF: the refreshes it lasts
  int64_t images = 0;     // and the images it holds; a folder of PNG frames: the frames
};

struct RecorderOptions {
  int32_t pixel_width = 1;   // each display pixel is drawn this many pixels wide
  int32_t pixel_height = 1;  // and this many high
  // When set, a failure is kept here instead of reported on standard error.
  RecordingSummary* summary = nullptr;
  // PNG frames: at most this many are written, the first ones; 0: every one.
  int64_t most_frames = 0;
};

// A path ending in ".gif" (in any case) is an animated GIF of what was shown at
// each refresh; a path ending in "/" or whose last name has no extension is a
// folder of indexed PNG files, one per drawn frame (made, or put in the place of
// the earlier one, once complete); any other is refused. A link is written through.
// palette: the 768 colours (0..255) of the file's colour table, the program's
// own palette. Null, with the reason, when the path cannot be written.
std::unique_ptr<View> make_recorder(const std::string& path, const uint8_t palette[768], std::string& why,
                                    const RecorderOptions& options = {});

std::unique_ptr<View> make_gif_recorder(const std::string& path, const uint8_t palette[768], std::string& why,
                                        const RecorderOptions& options = {});
std::unique_ptr<View> make_png_recorder(const std::string& folder, const uint8_t palette[768], std::string& why,
                                        const RecorderOptions& options = {});

// The name of drawn frame number frame in a folder of PNG frames: frame-00000.png, ...
std::string png_frame_name(int64_t frame);

// Whether name is one png_frame_name gives.
bool is_png_frame_name(const std::string& name);

// A failure after the recording began: into the summary if there is one, else
// the message on standard error.
void report_recording_failure(const std::string& path, const std::string& why, RecordingSummary* summary);
