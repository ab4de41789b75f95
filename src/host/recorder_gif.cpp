// The animated GIF of a run: what the display showed at each refresh, sampled
// at whole hundredths of a second as GIF delays are.
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host/recorder.h"
#include "host/replacing_file.h"
#include "pc/pc.h"

namespace {

// Players stretch delays below 2 hundredths, so no frame is shorter; the
// delay field holds 16 bits.
constexpr int64_t shortest_delay = 2;
constexpr int64_t longest_delay = 65535;

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(display_bytes);
  std::vector<uint8_t> colours = std::vector<uint8_t>(768);
};

void copy_picture(Picture& to, const ShownPicture& from) {
  std::memcpy(to.indices.data(), from.indices, display_bytes);
  std::memcpy(to.colours.data(), from.colours, 768);
}

// Columns left..right - 1 of rows top..bottom - 1.
struct Rectangle {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// The pixels whose colour differs: with the fades, an unchanged index can change colour.
Rectangle changed_rectangle(const Picture& before, const Picture& after) {
  Rectangle changed{display_width, display_height, 0, 0};
  for (int32_t y = 0; y < display_height; ++y) {
    for (int32_t x = 0; x < display_width; ++x) {
      const int32_t offset = y * display_width + x;
      const uint8_t* old_colour = &before.colours[before.indices[offset] * 3];
      const uint8_t* new_colour = &after.colours[after.indices[offset] * 3];
      if (std::memcmp(old_colour, new_colour, 3) == 0) continue;
      if (x < changed.left) changed.left = x;
      if (x + 1 > changed.right) changed.right = x + 1;
      if (y < changed.top) changed.top = y;
      if (y + 1 > changed.bottom) changed.bottom = y + 1;
    }
  }
  return changed;
}

ColorMapObject* make_colour_map(const uint8_t* colours) {
  GifColorType entries[256];
  for (int32_t entry = 0; entry < 256; ++entry) {
    entries[entry].Red = colours[entry * 3];
    entries[entry].Green = colours[entry * 3 + 1];
    entries[entry].Blue = colours[entry * 3 + 2];
  }
  return GifMakeMapObject(256, entries);
}

class GifRecorder : public View {
 public:
  GifRecorder(std::string path, std::string temp_path, int file, const uint8_t palette[768])
      : path_(std::move(path)), temp_path_(std::move(temp_path)), file_(file) {
    std::memcpy(global_colours_, palette, sizeof global_colours_);
  }

  ~GifRecorder() override {
    if (!done_) abandon();
  }

  bool begin(std::string&) override {
    int error = 0;
    gif_ = EGifOpenFileHandle(file_, &error);
    if (gif_ == nullptr) {
      close(file_);
      file_ = -1;
      fail(GifErrorString(error));
      return false;
    }
    file_ = -1;  // giflib owns and closes it now
    EGifSetGifVersion(gif_, true);
    ColorMapObject* global_map = make_colour_map(global_colours_);
    errno = 0;
    bool written = EGifPutScreenDesc(gif_, display_width, display_height, 8, 0, global_map) == GIF_OK;
    GifFreeMapObject(global_map);
    // Loop for ever, as an animation on a page is expected to.
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop_forever[] = {1, 0, 0};
    written = written && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_OK &&
              EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) == GIF_OK &&
              EGifPutExtensionTrailer(gif_) == GIF_OK;
    if (!written) fail_writing();
    return !done_;
  }

  void present(const ShownPicture& picture) override {
    if (done_) return;
    if (!started_) {
      started_ = true;
      first_time_ = picture.time_dots;
      copy_picture(shown_, picture);
      shown_start_ = 0;
      return;
    }
    const int64_t at = hundredths(picture.time_dots);
    for (;;) {
      if (at < shown_start_ + shortest_delay) {
        // Not yet due: keep the newest, it is what shows when the frame is due.
        copy_picture(skipped_, picture);
        has_skipped_ = true;
        return;
      }
      if (has_skipped_) {
        // A picture that came too soon after the last frame starts one of its own.
        commit(shown_, shortest_delay);
        shown_start_ += shortest_delay;
        std::swap(shown_, skipped_);
        has_skipped_ = false;
        continue;
      }
      commit(shown_, at - shown_start_);
      shown_start_ = at;
      copy_picture(shown_, picture);
      return;
    }
  }

  void end(int64_t time_dots) override {
    if (done_) return;
    if (!started_) {
      // Nothing was shown: one black frame, so the file is still a picture.
      started_ = true;
      first_time_ = time_dots;
    }
    const int64_t at = hundredths(time_dots);
    // A skipped picture gets a frame of its own only if a whole frame still
    // follows it; so the last frame lasts at least 1 hundredth before rounding up.
    while (has_skipped_ && at >= shown_start_ + 2 * shortest_delay) {
      commit(shown_, shortest_delay);
      shown_start_ += shortest_delay;
      std::swap(shown_, skipped_);
      has_skipped_ = false;
    }
    // The last picture shows last, even if only for part of a frame.
    if (has_skipped_) std::swap(shown_, skipped_);
    const int64_t remaining = at - shown_start_;
    commit(shown_, remaining < shortest_delay ? shortest_delay : remaining);
    if (has_held_ && !done_) write_held();
    if (done_) return;
    int error = 0;
    errno = 0;
    const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
    gif_ = nullptr;
    if (!closed) {
      fail(errno != 0 ? system_reason() : GifErrorString(error));
      return;
    }
    std::string why;
    if (!rename_into_place(temp_path_, path_, why)) {
      fail(why);
      return;
    }
    done_ = true;
  }

  bool is_live() const override { return false; }

 private:
  int64_t hundredths(int64_t time_dots) const { return (time_dots - first_time_) * 100 / dot_clock_hz; }

  // A frame of the given length; one that looks the same as the one before only lengthens it.
  void commit(const Picture& picture, int64_t delay) {
    if (done_) return;
    while (delay > longest_delay) {
      commit(picture, longest_delay);
      delay -= longest_delay;
    }
    if (has_held_ && held_delay_ + delay <= longest_delay && changed_rectangle(held_, picture).empty()) {
      held_delay_ += delay;
      return;
    }
    if (has_held_) write_held();
    held_.indices = picture.indices;
    held_.colours = picture.colours;
    held_delay_ = delay;
    has_held_ = true;
  }

  void write_held() {
    has_held_ = false;
    Rectangle area{0, 0, display_width, display_height};
    if (has_canvas_) area = changed_rectangle(canvas_, held_);
    if (area.empty()) area = Rectangle{0, 0, 1, 1};  // a frame holds at least one pixel

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(held_delay_);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);

    const bool own_colours = std::memcmp(held_.colours.data(), global_colours_, 768) != 0;
    ColorMapObject* local_map = own_colours ? make_colour_map(held_.colours.data()) : nullptr;
    // giflib drops, without freeing, the previous frame's local colour table when a frame has none.
    if (local_map == nullptr && gif_->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    errno = 0;
    bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
                   EGifPutImageDesc(gif_, area.left, area.top, area.right - area.left, area.bottom - area.top,
                                    false, local_map) == GIF_OK;
    if (local_map != nullptr) GifFreeMapObject(local_map);
    GifPixelType row[display_width];
    for (int32_t y = area.top; written && y < area.bottom; ++y) {
      std::memcpy(row, &held_.indices[y * display_width + area.left], area.right - area.left);
      written = EGifPutLine(gif_, row, area.right - area.left) == GIF_OK;
    }
    if (!written) {
      fail_writing();
      return;
    }
    std::swap(canvas_, held_);
    has_canvas_ = true;
  }

  void fail_writing() { fail(errno != 0 ? system_reason() : GifErrorString(gif_->Error)); }

  // Reports once, then leaves nothing behind.
  void fail(const std::string& why) {
    report_recording_failure(path_, why);
    abandon();
  }

  void abandon() {
    done_ = true;
    if (gif_ != nullptr) {
      int error = 0;
      EGifCloseFile(gif_, &error);
      gif_ = nullptr;
    }
    if (file_ >= 0) close(file_);
    file_ = -1;
    discard_temporary_file(temp_path_);
  }

  std::string path_;
  std::string temp_path_;
  int file_;
  GifFileType* gif_ = nullptr;
  bool done_ = false;
  uint8_t global_colours_[768];

  bool started_ = false;
  int64_t first_time_ = 0;
  Picture shown_;  // the frame being timed, from shown_start_ (hundredths)
  int64_t shown_start_ = 0;
  Picture skipped_;  // the newest picture that came before shown_ was due to end
  bool has_skipped_ = false;

  Picture held_;  // a finished frame not yet written, so a repeat can lengthen it
  int64_t held_delay_ = 0;
  bool has_held_ = false;
  Picture canvas_;  // what the file shows after the frames written so far
  bool has_canvas_ = false;
};

}  // namespace

std::unique_ptr<View> make_gif_recorder(const std::string& path, const uint8_t palette[768], std::string& why) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    why = "it is a folder";
    return nullptr;
  }
  if (!may_replace(path, why)) return nullptr;
  // Written beside the target under a name of its own, renamed over it when complete.
  std::string temp_path = path + ".partial-XXXXXX";
  const int file = create_temporary_file(temp_path);
  if (file < 0) {
    why = system_reason();
    return nullptr;
  }
  return std::make_unique<GifRecorder>(path, temp_path, file, palette);
}
