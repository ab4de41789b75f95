// The picture in a desktop window (SDL2): 320x200 at 4:3, letterboxed, pixels
// kept sharp by a whole-number enlargement with nearest pixels followed by a
// smooth final scale. One thread of its own owns everything of SDL: it serves
// the window's events and draws the newest picture at each refresh of the
// desktop's display (vsync), so pictures that come faster than the display
// are skipped instead of queued and nothing tears. In between it sleeps in
// SDL's event wait, woken by a new picture.
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "host/view.h"
#include "host/window_layout.h"
#include "pc/pc.h"

namespace {

constexpr const char* window_title = "Lorquith";
// What closing the window hands to the program as its key.
constexpr int32_t close_key = '\r';

// What a key press hands to the program.
constexpr int32_t key_types_text = -1;  // the character comes as text input
constexpr int32_t key_types_nothing = -2;  // Shift alone and the like, as on a PC keyboard

// A key press as the DOS console delivers it: one character. An extended key
// (arrows, function keys, ...) gives 0, the first of the two bytes DOS gives
// for it; the program reads only the first.
int32_t character_of_key(const SDL_Keysym& key) {
  const SDL_Keycode code = key.sym;
  const bool control = (key.mod & KMOD_CTRL) != 0;
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_ESCAPE:
      return 27;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
    case SDLK_MODE: case SDLK_APPLICATION:
      return key_types_nothing;
    default:
      break;
  }
  if (code >= 32 && code < 127) {
    // With Control held no text comes: Control and a letter is a control character.
    if (!control) return key_types_text;
    return code >= SDLK_a && code <= SDLK_z ? 1 + (code - SDLK_a) : 0;
  }
  if (code >= SDLK_KP_DIVIDE && code <= SDLK_KP_PERIOD && (key.mod & KMOD_NUM) != 0) return key_types_text;
  return 0;
}

// Set from X's error handler when the window was destroyed from outside.
std::atomic<bool> x_window_lost{false};

// Every later request on a destroyed window fails the same way; left to
// Xlib's own handler, the first would end the program from the window's thread.
int on_x_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) x_window_lost = true;
  return 0;
}

// Set before SDL opens its connections, so that SDL, which hands on to the
// handler it found, and puts it back as it quits, keeps it for every one.
void catch_x_errors() {
  static void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (xlib == nullptr) return;
  using Handler = int (*)(Display*, XErrorEvent*);
  auto set_error_handler = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetErrorHandler"));
  if (set_error_handler != nullptr) set_error_handler(on_x_error);
}

// SDL's video drivers that draw into memory and show nothing.
bool shows_nothing(const char* driver) {
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

class WindowView : public View {
 public:
  ~WindowView() override { stop(); }

  bool begin(std::string& why) override {
    stop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_ = State::starting;
      stopping_ = false;
      fresh_ = false;
      keys_.clear();
    }
    // The fatal signals stay with the main thread, whose handler gives the
    // terminal back.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&blocked, number);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::starting; });
    if (state_ == State::open) return true;
    why = why_;
    lock.unlock();
    thread_.join();
    return false;
  }

  void present(const ShownPicture& picture) override {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::open) return;
      std::memcpy(indices_, picture.indices, sizeof indices_);
      std::memcpy(colours_, picture.colours, sizeof colours_);
      fresh_ = true;
      wake = !wake_sent_;
      wake_sent_ = true;
    }
    if (wake) send_wake();
  }

  void end(int64_t) override { stop(); }

  bool is_live() const override { return true; }

  bool has_keys() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::open;
  }

  bool take_key(int32_t& character) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keys_.empty()) return false;
    character = keys_.front();
    keys_.pop_front();
    return true;
  }

 private:
  enum class State { closed, starting, open, failed };

  void send_wake() {
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
  }

  void stop() {
    if (!thread_.joinable()) return;
    // A library that ends the program from the window's thread runs the exit
    // handlers there: that thread cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
      return;
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake = state_ == State::open;
    }
    if (wake) send_wake();
    thread_.join();
  }

  void report(State state, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    why_ = why;
    changed_.notify_all();
  }

  // The window's thread, from opening to closing.
  void run() {
    // The program's own handlers restore the terminal on a fatal signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catch_x_errors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      const std::string why = std::string("no window: ") + SDL_GetError();
      // What SDL set up before it failed (its hints and error text) is freed only here.
      SDL_Quit();
      report(State::failed, why);
      return;
    }
    // Where no display answers, SDL falls back to a driver that draws into
    // memory: nobody would see the window, and the run would wait for ever for
    // a key it can never receive.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || shows_nothing(driver)) {
      const std::string why = std::string("no window: no display answers (SDL's video driver is ") +
                              (driver != nullptr ? driver : "none") + ")";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      report(State::failed, why);
      return;
    }
    if (!open()) {
      const std::string why = std::string("no window: ") + SDL_GetError();
      close();
      report(State::failed, why);
      return;
    }
    x_window_lost = false;
    report(State::open, "");
    serve();
    close();
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::closed;
  }

  bool open() {
    lost_ = false;
    wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ == static_cast<Uint32>(-1)) return false;
    int32_t width = 960, height = 720;
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) window_initial_size(desktop.w, desktop.h, width, height);
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return false;
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, display_width,
                                 display_height);
    if (picture_ == nullptr) return false;
    SDL_StartTextInput();
    // Black until the first picture comes.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
  }

  void close() {
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    enlarged_ = nullptr;
    picture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    enlarged_width_ = enlarged_height_ = 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  void add_key(int32_t character) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(character);
  }

  // Returns whether the window must be drawn again.
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        // The close button; SDL_QUIT follows it for the last window and is not a second key.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          add_key(close_key);
          return false;
        }
        return event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN;
      case SDL_KEYDOWN: {
        const int32_t character = character_of_key(event.key.keysym);
        if (character >= 0) add_key(character);
        return false;
      }
      case SDL_TEXTINPUT: {
        // One character per key, as typed; text beyond ASCII counts as a key too.
        const unsigned char first = static_cast<unsigned char>(event.text.text[0]);
        if (first != 0) add_key(first < 128 ? first : 0);
        return false;
      }
      default:
        return false;
    }
  }

  void serve() {
    bool redraw = true;
    bool have_picture = false;
    for (;;) {
      SDL_Event event;
      // SDL wakes its wait through the window: once that is gone, waits are short.
      if ((lost_ ? SDL_WaitEventTimeout(&event, 10) : SDL_WaitEvent(&event)) != 0) {
        redraw |= handle(event);
        while (SDL_PollEvent(&event) != 0) redraw |= handle(event);
      } else {
        SDL_Delay(10);
      }
      bool fresh = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        wake_sent_ = false;
        if (fresh_) {
          fresh_ = false;
          // A picture the same as the one on show costs nothing more.
          if (!have_picture || std::memcmp(drawn_indices_, indices_, sizeof indices_) != 0 ||
              std::memcmp(drawn_colours_, colours_, sizeof colours_) != 0) {
            std::memcpy(drawn_indices_, indices_, sizeof indices_);
            std::memcpy(drawn_colours_, colours_, sizeof colours_);
            fresh = true;
            have_picture = true;
          }
        }
      }
      if (x_window_lost.exchange(false) && !lost_) {
        // Destroyed from outside: closed, as by its close button, and drawn no more.
        lost_ = true;
        add_key(close_key);
      }
      if (lost_) continue;
      if (fresh) fill_picture();
      if (fresh || redraw) draw();
      redraw = false;
    }
  }

  void fill_picture() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
    uint32_t argb[256];
    for (int32_t i = 0; i < 256; ++i) {
      argb[i] = 0xff000000u | (uint32_t{drawn_colours_[3 * i]} << 16) | (uint32_t{drawn_colours_[3 * i + 1]} << 8) |
                uint32_t{drawn_colours_[3 * i + 2]};
    }
    for (int32_t y = 0; y < display_height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      const uint8_t* source = drawn_indices_ + y * display_width;
      for (int32_t x = 0; x < display_width; ++x) row[x] = argb[source[x]];
    }
    SDL_UnlockTexture(picture_);
  }

  // The enlarged picture, a render target of the pre-scaled size; null where
  // the renderer has no render targets.
  SDL_Texture* enlarged(int32_t width, int32_t height) {
    if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
    if (enlarged_ != nullptr && enlarged_width_ == width && enlarged_height_ == height) return enlarged_;
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    enlarged_width_ = enlarged_ != nullptr ? width : 0;
    enlarged_height_ = enlarged_ != nullptr ? height : 0;
    if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    return enlarged_;
  }

  void draw() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const WindowLayout layout = window_layout(width, height);
    const SDL_Rect shown{layout.x, layout.y, layout.width, layout.height};
    SDL_Texture* source = picture_;
    if (layout.prescale_x > 1 || layout.prescale_y > 1) {
      SDL_Texture* target = enlarged(display_width * layout.prescale_x, display_height * layout.prescale_y);
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
      if (target != nullptr && SDL_SetRenderTarget(renderer_, target) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        source = target;
      }
    } else {
      // No bigger than the picture: the smooth scale alone.
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, source, nullptr, &shown);
    SDL_RenderPresent(renderer_);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::closed;
  std::string why_;
  bool stopping_ = false;
  bool fresh_ = false;
  bool wake_sent_ = false;
  std::deque<int32_t> keys_;
  uint8_t indices_[display_bytes] = {};
  uint8_t colours_[768] = {};

  std::thread thread_;
  // The window thread's own.
  Uint32 wake_event_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  SDL_Texture* enlarged_ = nullptr;
  int32_t enlarged_width_ = 0;
  int32_t enlarged_height_ = 0;
  bool lost_ = false;
  uint8_t drawn_indices_[display_bytes] = {};
  uint8_t drawn_colours_[768] = {};
};

}  // namespace

std::unique_ptr<View> make_window_view() { return std::make_unique<WindowView>(); }
