// The animated GIF of a run: what the display showed at each refresh, sampled
// at whole hundredths of a second as GIF delays are.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "files/ending_signals.h"
#include "record/gif_file.h"
#include "record/picture_change.h"
#include "record/recorder.h"
#include "files/replacing_file.h"
#include "pc/pc.h"

namespace {

// Players stretch delays below 2 hundredths, so no frame is shorter; the
// delay field holds 16 bits.
constexpr int64_t shortest_delay = 2;
constexpr int64_t longest_delay = 65535;
constexpr size_t flush_size = 1 << 16;
// Frames compressed together, one share of them a thread. Each batch starts its
// threads afresh, so fewer and larger batches cost less, up to a bound on the
// pixels held at once, which a large --scale reaches first.
constexpr size_t frames_a_batch = 128;
constexpr size_t pixels_a_batch = size_t{8} << 20;
constexpr unsigned most_threads = 8;

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(display_bytes);
  std::vector<uint8_t> colours = std::vector<uint8_t>(768);
};

void copy_picture(Picture& to, const ShownPicture& from) {
  std::memcpy(to.indices.data(), from.indices, display_bytes);
  std::memcpy(to.colours.data(), from.colours, 768);
}

// The pixels whose colour differs: with the fades, an unchanged index can change colour.
ChangedArea changed_rectangle(const Picture& before, const Picture& after) {
  return changed_area(before.indices.data(), before.colours.data(), after.indices.data(), after.colours.data());
}

// A frame waiting to be compressed, with its own copy of its pixels.
struct QueuedFrame {
  int32_t delay = 0, left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;   // width x height, row after row
  std::vector<uint8_t> colours;  // its own 768 colours; empty for the global ones
  std::string bytes;             // the frame as the file holds it, once compressed
};

// Frames compressed by one thread, together: the processor overlaps their work.
void compress_together(QueuedFrame* const* frames, size_t count) {
  std::vector<std::string*> outs(count);
  std::vector<const uint8_t*> pixels(count);
  std::vector<size_t> sizes(count);
  for (size_t f = 0; f < count; ++f) {
    QueuedFrame& frame = *frames[f];
    gif_append_frame_start(frame.bytes, frame.delay, frame.left, frame.top, frame.width, frame.height,
                           frame.colours.empty() ? nullptr : frame.colours.data());
    outs[f] = &frame.bytes;
    pixels[f] = frame.pixels.data();
    sizes[f] = frame.pixels.size();
  }
  gif_append_lzw_together(outs.data(), pixels.data(), sizes.data(), count);
}

// The cores this process may run on (its affinity, as taskset or a container
// sets it), not all the machine has: more threads than those only take turns.
size_t usable_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<size_t>(CPU_COUNT(&allowed));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

// Compression takes most of a recording's time and each frame's is its own, so
// a batch is shared out among threads; the file gets the frames in order. The
// threads are started with the signals sent to the process blocked, so that
// they stay with the thread that handles them.
void compress_all(std::vector<QueuedFrame>& frames) {
  const size_t threads = std::min<size_t>({frames.size(), usable_cores(), size_t{most_threads}});
  // Thread first's share: every threads-th frame from first on.
  auto compress_share = [&frames, threads](size_t first) {
    std::vector<QueuedFrame*> share;
    for (size_t f = first; f < frames.size(); f += threads) share.push_back(&frames[f]);
    compress_together(share.data(), share.size());
  };
  std::vector<std::thread> helpers;
  for (size_t first = 1; first < threads; ++first) helpers.emplace_back(compress_share, first);
  compress_share(0);
  for (std::thread& helper : helpers) helper.join();
}

// Compresses a batch on threads of its own while the run goes on drawing.
std::future<void> compress_in_background(std::vector<QueuedFrame>& frames) {
  const sigset_t blocked = main_thread_signals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::future<void> done = std::async(std::launch::async, [&frames] { compress_all(frames); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done;
}

class GifRecorder : public View {
 public:
  GifRecorder(std::string path, std::string temp_path, int file, const uint8_t palette[768],
              const RecorderOptions& options)
      : path_(std::move(path)), temp_path_(std::move(temp_path)), file_(file), options_(options) {
    std::memcpy(global_colours_, palette, sizeof global_colours_);
  }

  ~GifRecorder() override {
    if (!done_) abandon();
  }

  bool begin(std::string&) override {
    gif_append_header(pending_, global_colours_, display_width * options_.pixel_width,
                      display_height * options_.pixel_height);
    write_pending();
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
    if (one_core_ && !done_ && !queued_.empty()) compress_now();
    write_queued();
    write_compressed();
    if (done_) return;
    gif_append_trailer(pending_);
    write_pending(true);
    if (done_) return;
    const bool closed = close(file_) == 0;
    file_ = -1;
    if (!closed) {
      fail(system_reason());
      return;
    }
    std::string why;
    if (!rename_into_place(temp_path_, path_, why)) {
      fail(why);
      return;
    }
    done_ = true;
    if (options_.summary != nullptr) {
      options_.summary->refreshes = (time_dots - first_time_) / dots_per_refresh;
      options_.summary->images = images_;
    }
  }

  bool is_live() const override { return false; }

 private:
  int64_t hundredths(int64_t time_dots) const { return (time_dots - first_time_) * 100 / dot_clock_hz; }

  // A frame of the given length; one that looks the same as the one before only
  // lengthens it. The picture is taken: what is left in it is of no use.
  void commit(Picture& picture, int64_t delay) {
    if (done_) return;
    while (delay > longest_delay) {
      Picture part = picture;
      commit(part, longest_delay);
      delay -= longest_delay;
    }
    // Once the held frame is written it is the canvas, so this area is also
    // what the new frame changes on the canvas: worked out once.
    const ChangedArea area = has_held_ ? changed_rectangle(held_, picture) : ChangedArea{};
    if (has_held_ && held_delay_ + delay <= longest_delay && area.empty()) {
      held_delay_ += delay;
      return;
    }
    if (has_held_) write_held();
    std::swap(held_, picture);
    held_delay_ = delay;
    held_area_ = area;
    has_held_ = true;
  }

  void write_held() {
    has_held_ = false;
    ChangedArea area{0, 0, display_width, display_height};
    if (has_canvas_) area = held_area_;
    if (area.empty()) area = ChangedArea{0, 0, 1, 1};  // a frame holds at least one pixel

    const bool own_colours = std::memcmp(held_.colours.data(), global_colours_, 768) != 0;
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    const uint8_t* corner = held_.indices.data() + area.top * display_width + area.left;
    QueuedFrame& frame = fresh_frame();
    frame.delay = static_cast<int32_t>(held_delay_);
    if (own_colours) frame.colours = held_.colours;
    if (options_.pixel_width == 1 && options_.pixel_height == 1) {
      frame.left = area.left;
      frame.top = area.top;
      frame.width = width;
      frame.height = height;
      frame.pixels.resize(static_cast<size_t>(width) * height);
      for (int32_t y = 0; y < height; ++y) std::memcpy(&frame.pixels[static_cast<size_t>(y) * width], corner + y * display_width, width);
    } else {
      enlarge(corner, width, height);
      frame.left = area.left * options_.pixel_width;
      frame.top = area.top * options_.pixel_height;
      frame.width = width * options_.pixel_width;
      frame.height = height * options_.pixel_height;
      frame.pixels = enlarged_;
    }
    ++images_;
    queued_pixels_ += frame.pixels.size();
    if (one_core_) {
      if (queued_.size() >= gif_images_together) compress_now();
    } else if (queued_.size() >= frames_a_batch || queued_pixels_ >= pixels_a_batch) {
      write_queued();
    }
    if (done_) return;
    std::swap(canvas_, held_);
    has_canvas_ = true;
  }

  // A frame at the end of the queue, its buffers those of a written one where
  // there is one: freeing a batch's buffers gives the memory back to the system,
  // and the next batch would fault it in again page by page.
  QueuedFrame& fresh_frame() {
    if (spare_.empty()) return queued_.emplace_back();
    QueuedFrame& frame = queued_.emplace_back(std::move(spare_.back()));
    spare_.pop_back();
    frame.colours.clear();
    frame.bytes.clear();
    return frame;
  }

  // The area at corner, each pixel drawn pixel_width x pixel_height, into enlarged_.
  void enlarge(const uint8_t* corner, int32_t width, int32_t height) {
    const int32_t across = options_.pixel_width, down = options_.pixel_height;
    const size_t row_bytes = static_cast<size_t>(width) * across;
    enlarged_.resize(row_bytes * height * down);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = &enlarged_[row_bytes * y * down];
      for (int32_t x = 0; x < width; ++x) std::memset(row + x * across, corner[y * display_width + x], across);
      for (int32_t copy = 1; copy < down; ++copy) std::memcpy(row + row_bytes * copy, row, row_bytes);
    }
  }

  // On one core a thread of compression would only take turns with the run:
  // the queued frames (as many as are compressed together, or the last) are
  // compressed here and now, their buffers kept for the next.
  void compress_now() {
    std::vector<QueuedFrame*> frames;
    for (QueuedFrame& frame : queued_) frames.push_back(&frame);
    compress_together(frames.data(), frames.size());
    for (QueuedFrame& frame : queued_) {
      pending_ += frame.bytes;
      spare_.push_back(std::move(frame));
    }
    queued_.clear();
    queued_pixels_ = 0;
    write_pending();
  }

  // Sends the batch being compressed on to the file, then starts compressing
  // the queued frames in its place.
  void write_queued() {
    write_compressed();
    if (done_ || queued_.empty()) return;
    std::swap(compressing_, queued_);
    queued_pixels_ = 0;
    compression_ = compress_in_background(compressing_);
  }

  // Waits for the batch being compressed and sends it on, in order.
  void write_compressed() {
    if (!compression_.valid()) return;
    compression_.get();
    for (const QueuedFrame& frame : compressing_) {
      if (!done_) pending_ += frame.bytes;
    }
    for (QueuedFrame& frame : compressing_) spare_.push_back(std::move(frame));
    compressing_.clear();
    write_pending();
  }

  // Sends what is pending to the file once there is enough of it, or all of it.
  void write_pending(bool all = false) {
    if (done_ || (!all && pending_.size() < flush_size)) return;
    size_t written = 0;
    while (written < pending_.size()) {
      const ssize_t got = write(file_, pending_.data() + written, pending_.size() - written);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fail(got < 0 ? system_reason() : "nothing could be written");
        return;
      }
      written += static_cast<size_t>(got);
    }
    pending_.clear();
  }

  // Reports once, then leaves nothing behind.
  void fail(const std::string& why) {
    report_recording_failure(path_, why, options_.summary);
    abandon();
  }

  void abandon() {
    done_ = true;
    if (file_ >= 0) close(file_);
    file_ = -1;
    discard_temporary_file(temp_path_);
  }

  std::string path_;
  std::string temp_path_;
  int file_;
  RecorderOptions options_;
  std::string pending_;  // bytes not yet written to the file
  std::vector<QueuedFrame> compressing_;  // frames after those, being compressed
  std::future<void> compression_;
  std::vector<QueuedFrame> queued_;       // frames after those, not yet compressed
  std::vector<QueuedFrame> spare_;        // frames written, their buffers kept for the next ones
  const bool one_core_ = usable_cores() == 1;  // frames compressed as they come
  size_t queued_pixels_ = 0;              // the bytes of their pixels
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
  ChangedArea held_area_;  // where it differs from the canvas it will be drawn on
  bool has_held_ = false;
  Picture canvas_;  // what the file shows after the frames written so far
  bool has_canvas_ = false;
  int64_t images_ = 0;            // written to the file
  std::vector<uint8_t> enlarged_;  // a frame's area with the pixels enlarged
};

}  // namespace

std::unique_ptr<View> make_gif_recorder(const std::string& path, const uint8_t palette[768], std::string& why,
                                        const RecorderOptions& options) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    why = "it is a folder";
    return nullptr;
  }
  std::string target;
  if (!may_replace(path, why) || !follow_links(path, target, why)) return nullptr;
  // Written beside the target (what a link leads to) under a name of its own,
  // renamed over it when complete.
  std::string temp_path = target + ".partial-XXXXXX";
  const int file = create_temporary_file(temp_path);
  if (file < 0) {
    why = system_reason();
    return nullptr;
  }
  return std::make_unique<GifRecorder>(path, temp_path, file, palette, options);
}
