// A folder of 8-bit indexed PNG files, one per frame the program drew: the
// palette indices of display memory exactly, under the builtin colours.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "record/indexed_png.h"
#include "record/recorder.h"
#include "files/replacing_file.h"
#include "pc/pc.h"

namespace {

class PngRecorder : public View {
 public:
  PngRecorder(std::string folder, bool created_folder, const uint8_t colours[768], const RecorderOptions& options)
      : folder_(std::move(folder)), created_folder_(created_folder), options_(options) {
    for (int32_t entry = 0; entry < 256; ++entry) {
      palette_[entry] = png_color{colours[entry * 3], colours[entry * 3 + 1], colours[entry * 3 + 2]};
    }
  }

  bool begin(std::string&) override { return !failed_; }
  void present(const ShownPicture&) override {}

  void frame_drawn(const uint8_t* indices) override {
    if (failed_) return;
    const std::string name = png_frame_name(next_frame_);
    const std::string final_path = folder_ + "/" + name;
    std::string temp_path = folder_ + "/." + name + ".partial-XXXXXX";
    const int descriptor = create_temporary_file(temp_path);
    if (descriptor < 0) {
      fail(system_reason());
      return;
    }
    FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
      const std::string why = system_reason();
      close(descriptor);
      discard_temporary_file(temp_path);
      fail(why);
      return;
    }
    errno = 0;
    IndexedPngOutput output;
    output.file = file;
    bool written = write_indexed_png(indices, palette_, options_.pixel_width, options_.pixel_height, output);
    written = std::fflush(file) == 0 && written;
    const std::string why = errno != 0 ? system_reason() : std::string("the picture could not be encoded");
    written = std::fclose(file) == 0 && written;
    if (!written) {
      discard_temporary_file(temp_path);
      fail(why);
      return;
    }
    std::string refused;
    if (!rename_into_place(temp_path, final_path, refused)) {
      fail(refused);
      return;
    }
    written_.push_back(final_path);
    ++next_frame_;
  }

  // The folder holds this run's frames only: those of a longer run before it go.
  void end(int64_t) override {
    if (failed_) return;
    std::string why;
    if (!remove_frames_from(folder_, next_frame_, why)) fail(why);
  }
  bool is_live() const override { return false; }

 private:
  // A recording missing frames is no recording: what this run wrote goes too.
  void fail(const std::string& why) {
    failed_ = true;
    report_recording_failure(folder_, why, options_.summary);
    for (const std::string& path : written_) unlink(path.c_str());
    written_.clear();
    if (created_folder_) rmdir(folder_.c_str());
  }

  std::string folder_;
  bool created_folder_;
  RecorderOptions options_;
  png_color palette_[256];
  int64_t next_frame_ = 0;
  std::vector<std::string> written_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<View> make_png_recorder(const std::string& folder, const uint8_t palette[768], std::string& why,
                                        const RecorderOptions& options) {
  bool created = false;
  if (mkdir(folder.c_str(), 0777) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    why = system_reason();
    return nullptr;
  }
  struct stat existing {};
  if (stat(folder.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
    why = "it exists and is not a folder";
    return nullptr;
  }
  // Writing is the only sure test that the folder takes files.
  std::string probe = folder + "/.lorquith-probe-XXXXXX";
  const int descriptor = create_temporary_file(probe);
  if (descriptor < 0) {
    why = system_reason();
    if (created) rmdir(folder.c_str());
    return nullptr;
  }
  close(descriptor);
  discard_temporary_file(probe);
  return std::make_unique<PngRecorder>(folder, created, palette, options);
}
