// A folder of 8-bit indexed PNG files, one per frame the program drew: the
// palette indices of display memory exactly, under the builtin colours.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "record/indexed_png.h"
#include "record/recorder.h"
#include "files/replacing_file.h"
#include "pc/pc.h"

namespace {

// The run is written into a private folder beside the target and put in its
// place in one step once complete: the target shows an earlier whole run or
// this one, never part of one, whatever ends the run and however many write
// there at once.
class PngRecorder : public View {
 public:
  PngRecorder(std::string shown_as, std::string target, std::string staging, const uint8_t colours[768],
              const RecorderOptions& options)
      : shown_as_(std::move(shown_as)), target_(std::move(target)), staging_(std::move(staging)), options_(options) {
    for (int32_t entry = 0; entry < 256; ++entry) {
      palette_[entry] = png_color{colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2]};
    }
  }

  ~PngRecorder() override {
    if (!done_) remove_partial_folder(staging_);
  }

  bool begin(std::string&) override { return !done_; }
  void present(const ShownPicture&) override {}

  void frame_drawn(const uint8_t* indices) override {
    if (done_ || (options_.most_frames > 0 && next_frame_ >= options_.most_frames)) return;
    const std::string path = staging_ + "/" + png_frame_name(next_frame_);
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    FILE* file = descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
    if (file == nullptr) {
      const std::string why = system_reason();
      if (descriptor >= 0) close(descriptor);
      fail(why);
      return;
    }
    errno = 0;
    IndexedPngOutput output;
    output.file = file;
    bool written = write_indexed_png(indices, palette_, options_.pixel_width, options_.pixel_height, output);
    // On the disk before the run takes the target's place.
    written = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && written;
    const std::string why = errno != 0 ? system_reason() : std::string("the picture could not be encoded");
    written = std::fclose(file) == 0 && written;
    if (!written) {
      fail(why);
      return;
    }
    ++next_frame_;
  }

  // The folder holds this run's frames only: those of a longer run before it go.
  void end(int64_t) override {
    if (done_) return;
    std::string why;
    if (!rename_folder_into_place(staging_, target_, is_png_frame_name, why)) {
      fail(why);
      return;
    }
    done_ = true;
    if (options_.summary != nullptr) options_.summary->images = next_frame_;
  }
  bool is_live() const override { return false; }

 private:
  // A recording missing frames is no recording: what this run wrote goes too.
  void fail(const std::string& why) {
    done_ = true;
    report_recording_failure(shown_as_, why, options_.summary);
    remove_partial_folder(staging_);
  }

  std::string shown_as_;
  std::string target_;   // the folder the path names, through its links
  std::string staging_;  // beside it, until the run is complete
  RecorderOptions options_;
  png_color palette_[256];
  int64_t next_frame_ = 0;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<View> make_png_recorder(const std::string& folder, const uint8_t palette[768], std::string& why,
                                        const RecorderOptions& options) {
  std::string target;
  if (!follow_links(without_trailing_slashes(folder), target, why)) return nullptr;
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
    why = "it exists and is not a folder";
    return nullptr;
  }
  // "." and ".." have no place of their own to be exchanged in: their real name has.
  const size_t slash = target.find_last_of('/');
  const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
  if (last == "." || last == ".." || last.empty()) {
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr) {
      why = system_reason();
      return nullptr;
    }
    target = real;
    std::free(real);
  }
  const size_t name_at = target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1;
  std::string staging = folder_of(target) + "/." + target.substr(name_at) + ".partial-XXXXXX";
  if (target == "/" || !create_temporary_folder(staging)) {
    why = target == "/" ? "it is the root folder" : system_reason();
    return nullptr;
  }
  return std::make_unique<PngRecorder>(folder, target, staging, palette, options);
}
