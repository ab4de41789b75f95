// Pixels in a graphics terminal: every VGA pixel a k x k block, through sixel
// or the kitty graphics protocol, at the origin of the cells the picture is
// centred on. A whole sixel picture carries the registers of its colours from
// the DAC each time, so fades cost nothing extra; between whole ones a sixel
// picture of the cells that changed is drawn over the one shown, with only its
// changed pixels set (the others are left as they are) and only their
// registers. Whole kitty pictures replace the one before in place, or, when
// they take more than one chunk, arrive under the other of two image ids so
// the old one stays until the new one is whole; between whole ones the
// rectangle that differs from the whole picture is an overlay over it, placed
// to the pixel. Where the window becomes too small for one pixel a pixel, half
// blocks stand in.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "host/terminal/host_terminal.h"
#include "host/terminal/graphics/answer_split.h"
#include "host/terminal/graphics/decimal.h"
#include "host/terminal/graphics/kitty_encoder.h"
#include "host/terminal/graphics/passthrough.h"
#include "host/terminal/graphics/picture_change.h"
#include "host/terminal/graphics/picture_scale.h"
#include "host/terminal/graphics/sixel_encoder.h"
#include "host/terminal/terminal_painter.h"

namespace {

constexpr uint32_t kitty_image_ids[2] = {1, 2};
// The overlays: what changed since the whole picture, over it.
constexpr uint32_t kitty_overlay_ids[2] = {3, 4};
constexpr const char* synchronized_begin = "\x1b[?2026h";
constexpr const char* synchronized_end = "\x1b[?2026l";
// Cancels a picture cut off mid-stream: CAN ends the control string, ST any string state left.
constexpr const char* cancel_picture = "\x18\x1b\\";

struct TerminalPixels {
  int32_t columns = 0, rows = 0, width = 0, height = 0;
};

bool terminal_pixels(TerminalPixels& size) {
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) return false;
  size = TerminalPixels{window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel};
  return true;
}

bool same_placement(const PicturePlacement& a, const PicturePlacement& b) {
  return a.k == b.k && a.left == b.left && a.top == b.top && a.columns == b.columns && a.rows == b.rows;
}

class PixelPainter : public TerminalPainter {
 public:
  explicit PixelPainter(const TerminalGraphicsFound& found) : found_(found), blocks_(make_half_block_painter()) {
    // Inside tmux or screen what is meant for the terminal outside goes wrapped.
    std::string deletes;
    if (found_.graphics == TerminalGraphics::kitty) append_kitty_deletes(deletes);
    leave_ = cancel_picture;
    for_terminal(deletes, leave_);
    leave_ += terminal_leave_sequence;
  }

  bool begin(std::string& why) override {
    TerminalPixels size;
    if (!terminal_pixels(size)) {
      why = "the terminal does not tell its size";
      return false;
    }
    cell_ = terminal_cell_pixels(found_.answers, size.columns, size.rows, size.width, size.height);
    // Too small for one pixel a pixel: half blocks until a resize makes room.
    if (cell_.width == 0) {
      why = "the terminal does not tell its size in pixels";
      return false;
    }
    placement_ = placement_for(size);
    drawn_ = false;
    return blocks_->begin(why);
  }

  const std::string& leave_sequence() const override { return leave_; }

  // A terminal that answered the probe answers the primary attributes; inside
  // tmux or screen they are asked of the terminal outside, which shows the pictures.
  bool asks_for_answers() const override { return found_.answers.attributes_arrived; }
  void append_answer_query(std::string& out) const override { for_terminal(answer_query, out); }

  void paint(const uint8_t* indices, const uint8_t* colours, bool resized, std::string& out) override {
    if (resized) {
      TerminalPixels size;
      if (terminal_pixels(size)) {
        // The window's size in pixels as told at the start is out of date now.
        TerminalAnswers now = found_.answers;
        now.window_width = now.window_height = 0;
        const CellPixels cell = terminal_cell_pixels(now, size.columns, size.rows, size.width, size.height);
        if (cell.width > 0) cell_ = cell;
        const PicturePlacement placement = placement_for(size);
        if (!same_placement(placement, placement_)) drawn_ = false;
        placement_ = placement;
      }
    }
    if (!drawn_) clear(out);
    if (placement_.k == 0) {
      blocks_->paint(indices, colours, !drawn_, out);
      drawn_ = true;
      return;
    }
    // A whole picture after a new start or a resize (the screen may have been
    // wiped) and when the colours changed (a fade); else what changed since
    // the picture the terminal has, or nothing where nothing did.
    const bool whole = !drawn_ || resized || !have_shown_ || std::memcmp(colours, shown_colours_, 768) != 0;
    drawn_ = true;
    PixelWindow window{0, 0, 320 * placement_.k, 200 * placement_.k};
    if (!whole) {
      // Nothing changed: nothing to send.
      const PictureRect changed = changed_rectangle(shown_indices_, indices);
      if (changed.right <= changed.left) return;
      if (found_.graphics == TerminalGraphics::sixel) {
        window = window_at_row_start(cell_window(changed, placement_.k, cell_.width, cell_.height), placement_.k,
                                     cell_.height);
      }
    }
    picture_.clear();
    if (found_.answers.synchronized_output) picture_ += synchronized_begin;
    if (found_.graphics == TerminalGraphics::sixel) {
      const size_t before_cursor = picture_.size();
      append_cursor(window, picture_);
      if (whole) {
        sixel_picture(indices, colours, placement_.k, picture_);
      } else {
        // Where nearly every pixel changed the whole picture may cost less.
        change_.clear();
        sixel_window(indices, colours, placement_.k, window, change_);
        whole_.clear();
        sixel_picture(indices, colours, placement_.k, whole_);
        if (whole_.size() <= change_.size()) {
          picture_.resize(before_cursor);
          append_cursor(PixelWindow{}, picture_);
          picture_ += whole_;
        } else {
          picture_ += change_;
        }
      }
    } else {
      append_kitty_picture(indices, colours, whole);
    }
    if (found_.answers.synchronized_output) picture_ += synchronized_end;
    for_terminal(picture_, out);
    std::memcpy(shown_indices_, indices, sizeof shown_indices_);
    std::memcpy(shown_colours_, colours, sizeof shown_colours_);
    have_shown_ = true;
  }

 private:
  // The cursor to the cell at the window's top left.
  void append_cursor(const PixelWindow& window, std::string& out) const {
    out += "\x1b[";
    append_decimal(static_cast<uint32_t>(placement_.top + 1 + window.top / cell_.height), out);
    out += ';';
    append_decimal(static_cast<uint32_t>(placement_.left + 1 + window.left / cell_.width), out);
    out += 'H';
  }

  PicturePlacement placement_for(const TerminalPixels& size) const {
    const PictureLimit limit = picture_limit(found_.graphics, found_.answers);
    return picture_placement(size.columns, size.rows, cell_, limit.width, limit.height);
  }

  void for_terminal(const std::string& bytes, std::string& out) const {
    if (!bytes.empty()) passthrough_wrap(found_.passthrough, bytes.data(), bytes.size(), out);
  }

  // A new start: the screen cleared (tmux's too), no image of ours left.
  void clear(std::string& out) {
    out += "\x1b[0m\x1b[2J";
    if (found_.graphics != TerminalGraphics::kitty) return;
    std::string deletes;
    append_kitty_deletes(deletes);
    for_terminal(deletes, out);
    kitty_shown_ = -1;
    overlay_shown_ = -1;
  }

  static void append_kitty_deletes(std::string& out) {
    for (const uint32_t id : kitty_image_ids) kitty_delete(id, out);
    for (const uint32_t id : kitty_overlay_ids) kitty_delete(id, out);
  }

  // Sends png as the one of two ids to show next: in place where it fits one
  // chunk (it replaces the image at once), else under the other id, which
  // arrives over time while the old one stays, deleted once the new is whole.
  void send_kitty_image(const uint32_t (&ids)[2], int32_t& shown, const KittyPlace& place) {
    const bool in_chunks = (png_.size() + 2) / 3 * 4 > kitty_chunk_characters;
    const int32_t next = shown < 0 ? 0 : in_chunks ? 1 - shown : shown;
    kitty_transmit(png_, ids[next], place, picture_);
    if (shown >= 0 && next != shown) kitty_delete(ids[shown], picture_);
    shown = next;
  }

  // A whole picture, or, between whole ones, the rectangle of pixels that
  // differ from the last whole picture as an overlay over it (the overlay
  // before it deleted), while that is at most half the picture.
  void append_kitty_picture(const uint8_t* indices, const uint8_t* colours, bool whole) {
    const int32_t k = placement_.k;
    if (!whole && kitty_shown_ >= 0) {
      const PictureRect changed = changed_rectangle(kitty_whole_, indices);
      if (changed.right <= changed.left) {
        if (overlay_shown_ >= 0) kitty_delete(kitty_overlay_ids[overlay_shown_], picture_);
        overlay_shown_ = -1;
        return;
      }
      const int32_t area = (changed.right - changed.left) * (changed.bottom - changed.top);
      if (area * 2 <= 320 * 200) {
        if (!kitty_png_window(indices, colours, k, changed, png_)) return;
        const int32_t x = changed.left * k;
        const int32_t y = changed.top * k;
        append_cursor(PixelWindow{x, y, 0, 0}, picture_);
        send_kitty_image(kitty_overlay_ids, overlay_shown_, KittyPlace{x % cell_.width, y % cell_.height, 1});
        return;
      }
    }
    if (!kitty_png(indices, colours, k, png_)) return;
    append_cursor(PixelWindow{}, picture_);
    send_kitty_image(kitty_image_ids, kitty_shown_, KittyPlace{});
    if (overlay_shown_ >= 0) kitty_delete(kitty_overlay_ids[overlay_shown_], picture_);
    overlay_shown_ = -1;
    std::memcpy(kitty_whole_, indices, sizeof kitty_whole_);
  }

  const TerminalGraphicsFound found_;
  std::unique_ptr<TerminalPainter> blocks_;
  std::string leave_;
  CellPixels cell_;
  PicturePlacement placement_;
  bool drawn_ = false;
  int32_t kitty_shown_ = -1;    // the index of the id shown, -1 for none
  int32_t overlay_shown_ = -1;  // the same for the overlays
  uint8_t kitty_whole_[64000] = {};  // the last whole kitty picture, under the overlay
  // The picture the terminal has, which the next one is drawn over.
  bool have_shown_ = false;
  uint8_t shown_indices_[64000] = {};
  uint8_t shown_colours_[768] = {};
  std::string picture_, png_, change_, whole_;
};

}  // namespace

std::unique_ptr<TerminalPainter> make_pixel_painter(const TerminalGraphicsFound& found) {
  return std::make_unique<PixelPainter>(found);
}
