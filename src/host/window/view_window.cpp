// The picture in a desktop window (SDL2), scaled as LORQUITH_SCALE says. One
// thread of its own owns everything of SDL: it serves the window's events and,
// when the picture or the window changed and the window can be seen, draws the
// window's pixels itself (window_picture) into SDL's window surface and shows
// them. In between it sleeps until the display sends an event or a new
// picture comes; nothing is drawn while the window is minimised or hidden.
//
// The display may go away at any moment (its server ends, the window's
// connection is killed) or never answer: the window's thread then stays where
// it is, touching nothing of the program's again, and the program goes on
// without it. Everything the two threads share lives in a WindowLink that the
// thread keeps alive.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/ending_signals.h"
#include "files/reports.h"
#include "host/settings.h"
#include "record/view.h"
#include "host/window/window_layout.h"
#include "host/window/window_picture.h"
#include "pc/pc.h"

namespace {

constexpr const char* window_title = "Lorquith";
// What closing the window hands to the program as its key.
constexpr int32_t close_key = '\r';
// A display that has not let the window open by then is taken as one that never will.
constexpr auto start_timeout = std::chrono::seconds(10);
// How long the end waits for the window's thread to close it.
constexpr auto close_timeout = std::chrono::seconds(3);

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

enum class WindowState { starting, open, failed, lost, closed };

// What the program's thread and the window's thread share.
struct WindowLink {
  std::mutex mutex;
  std::condition_variable changed;
  WindowState state = WindowState::starting;
  std::string why;
  bool stopping = false;  // the program is done with the window: close it and end
  bool ended = false;     // the window's thread has closed everything and returns
  bool stuck = false;     // the window's thread stays in the display library for good
  bool fresh = false;     // a picture not yet drawn
  std::deque<int32_t> keys;
  uint8_t indices[display_bytes] = {};
  uint8_t colours[768] = {};

  // Set by the window's thread; read without the lock.
  std::atomic<bool> hidden{false};
  std::atomic<bool> window_destroyed{false};
  // Wakes the window's thread: written by the program, polled beside the display's connection.
  int wake_fd = -1;
  std::atomic<Uint32> wake_event{0};  // for displays whose connection cannot be polled

  ~WindowLink() {
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake() {
    if (wake_fd >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
    }
  }
};

// The link of the window whose thread is the current one; the display
// library's handlers run on that thread.
thread_local WindowLink* this_threads_link = nullptr;

// Every later request on a destroyed window fails the same way; left to
// Xlib's own handler, the first would end the program.
int on_x_error(Display*, XErrorEvent* error) {
  if (this_threads_link != nullptr && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    this_threads_link->window_destroyed = true;
  }
  return 0;
}

// The connection to the display is gone. Xlib ends the process once this
// returns, and SDL's state cannot be used again: so the window's thread hands
// the program its close key and stays here for good.
int on_x_connection_lost(Display*) {
  WindowLink* link = this_threads_link;
  if (link == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->state == WindowState::starting) {
      link->state = WindowState::failed;
      link->why = "the connection to the display was lost";
    } else if (link->state == WindowState::open) {
      link->state = WindowState::lost;
      link->keys.push_back(close_key);
    }
    link->stuck = true;
    link->changed.notify_all();
  }
  for (;;) pause();
}

// Set before SDL opens its connections, so that SDL, which hands on to the
// handler it found, and puts it back as it quits, keeps them for every one.
void catch_x_errors() {
  static void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (xlib == nullptr) return;
  using ErrorHandler = int (*)(Display*, XErrorEvent*);
  using ConnectionHandler = int (*)(Display*);
  auto set_error_handler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  auto set_connection_handler =
      reinterpret_cast<ConnectionHandler (*)(ConnectionHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set_error_handler != nullptr) set_error_handler(on_x_error);
  if (set_connection_handler != nullptr) set_connection_handler(on_x_connection_lost);
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? value : nullptr;
}

constexpr const char* no_display_set = "no desktop display is set (DISPLAY and WAYLAND_DISPLAY are empty)";

// SDL's video drivers that draw into memory and show nothing.
bool shows_nothing(const char* driver) {
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

// Which of SDL's video drivers may show the window: those of the displays
// named in the environment, unless SDL_VIDEODRIVER names its own. Left to
// itself SDL tries every driver, and ones that cannot work print to standard
// error. False, with the reason, when none can.
bool choose_video_drivers(std::string& why) {
  if (const char* chosen = environment("SDL_VIDEODRIVER")) {
    if (!shows_nothing(chosen)) return true;
    why = "SDL_VIDEODRIVER=" + shown_text(chosen) + " shows nothing on the screen";
    return false;
  }
  std::string drivers;
  if (environment("DISPLAY") != nullptr) drivers = "x11";
  if (const char* wayland = environment("WAYLAND_DISPLAY")) {
    // A Wayland display is found in XDG_RUNTIME_DIR unless its path is whole.
    if (wayland[0] == '/' || environment("XDG_RUNTIME_DIR") != nullptr) {
      drivers += drivers.empty() ? "wayland" : ",wayland";
    } else if (drivers.empty()) {
      why = "WAYLAND_DISPLAY is set but XDG_RUNTIME_DIR, where its display is found, is not";
      return false;
    }
  }
  if (drivers.empty()) {
    why = no_display_set;
    return false;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

// The displays the environment names, for messages.
std::string named_displays() {
  std::string names;
  if (const char* x = environment("DISPLAY")) names = "the display " + shown_text(x);
  if (const char* wayland = environment("WAYLAND_DISPLAY")) {
    names += (names.empty() ? "the Wayland display " : " or the Wayland display ") + shown_text(wayland);
  }
  return names.empty() ? "the display" : names;
}

// The window's thread, from opening to closing. Its objects live on this
// thread's stack and are never seen by the program's thread.
class WindowThread {
 public:
  WindowThread(std::shared_ptr<WindowLink> link, WindowScale scale) : link_(std::move(link)), scale_(scale) {}

  void run() {
    this_threads_link = link_.get();
    // The program's own handlers restore the terminal on a fatal signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's pixels go straight to the display: no renderer in between.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::string why;
    if (!choose_video_drivers(why)) {
      SDL_Quit();
      report(WindowState::failed, why);
      return;
    }
    catch_x_errors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      // What SDL set up before it failed (its hints and error text) is freed only here.
      SDL_Quit();
      const bool named = environment("DISPLAY") != nullptr || environment("WAYLAND_DISPLAY") != nullptr;
      report(WindowState::failed, named ? "cannot reach " + named_displays() : no_display_set);
      return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || shows_nothing(driver)) {
      close();
      report(WindowState::failed, "SDL's video driver shows nothing on the screen");
      return;
    }
    if (!open()) {
      const std::string error = shown_text(SDL_GetError());
      close();
      report(WindowState::failed, "the desktop refused it: " + error);
      return;
    }
    // The program gave up waiting while the display kept the window from opening.
    if (!report(WindowState::open, "")) {
      close();
      finish();
      return;
    }
    serve();
    close();
    finish();
  }

 private:
  // Returns false when the program has stopped waiting for the window.
  bool report(WindowState state, const std::string& why) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    const bool wanted = !link_->stopping;
    link_->state = wanted ? state : WindowState::failed;
    link_->why = why;
    if (state != WindowState::open) link_->ended = true;
    link_->changed.notify_all();
    return wanted;
  }

  void finish() {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->state = WindowState::closed;
    link_->ended = true;
    link_->changed.notify_all();
  }

  bool open() {
    int32_t width = 960, height = 720;
    SDL_Rect desktop{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) window_initial_size(desktop.w, desktop.h, width, height, scale_);
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return false;
    // Where the display's connection can be polled, the program wakes this
    // thread through a descriptor of its own and never calls SDL.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      display_fd_ = ConnectionNumber(info.info.x11.display);
      link_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    if (link_->wake_fd < 0) {
      const Uint32 event = SDL_RegisterEvents(1);
      if (event == static_cast<Uint32>(-1)) return false;
      link_->wake_event = event;
    }
    SDL_StartTextInput();
    update_hidden();
    return true;
  }

  void close() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  void add_key(int32_t character) {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->keys.push_back(character);
  }

  void update_hidden() {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    link_->hidden = (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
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
        return event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_RESTORED;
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

  // Sleeps until the display or the program has something for this thread.
  void wait() {
    if (display_fd_ < 0) {
      SDL_WaitEvent(nullptr);
      return;
    }
    // Events Xlib has already read are in SDL's queue by now: the poll sees only new ones.
    pollfd sources[2] = {{link_->wake_fd, POLLIN, 0}, {display_fd_, POLLIN, 0}};
    // Once the window is gone, its display sends nothing more for it.
    poll(sources, lost_ ? 1 : 2, -1);
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(link_->wake_fd, &count, sizeof count);
  }

  void serve() {
    bool redraw = true;
    for (;;) {
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) redraw |= handle(event);
      update_hidden();
      bool fresh = false;
      {
        std::lock_guard<std::mutex> lock(link_->mutex);
        if (link_->stopping) return;
        if (link_->fresh) {
          link_->fresh = false;
          std::memcpy(indices_, link_->indices, sizeof indices_);
          std::memcpy(colours_, link_->colours, sizeof colours_);
          fresh = true;
        }
      }
      if (link_->window_destroyed.exchange(false) && !lost_) {
        // Destroyed from outside: closed, as by its close button, and drawn no more.
        lost_ = true;
        add_key(close_key);
      }
      if (!lost_ && !link_->hidden && (fresh || redraw)) {
        draw();
        redraw = false;
        // Round again first: showing the picture may have read events the poll would not see.
        continue;
      }
      wait();
    }
  }

  void draw() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
    picture_.set_layout(surface->w, surface->h, window_layout(surface->w, surface->h, scale_));
    uint32_t palette[256];
    for (int32_t i = 0; i < 256; ++i) palette[i] = window_pixel(colours_[3 * i], colours_[3 * i + 1], colours_[3 * i + 2]);
    const SDL_PixelFormat* format = surface->format;
    const bool same_layout = format->BytesPerPixel == 4 && format->Rmask == 0x00ff0000u &&
                             format->Gmask == 0x0000ff00u && format->Bmask == 0x000000ffu;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (same_layout) {
      picture_.draw(indices_, palette, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
    } else {
      converted_.resize(static_cast<size_t>(surface->w) * surface->h);
      picture_.draw(indices_, palette, converted_.data(), surface->w);
      SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, converted_.data(), surface->w * 4,
                        format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

  std::shared_ptr<WindowLink> link_;
  const WindowScale scale_;
  SDL_Window* window_ = nullptr;
  int display_fd_ = -1;
  bool lost_ = false;
  WindowPicture picture_;
  std::vector<uint32_t> converted_;
  uint8_t indices_[display_bytes] = {};
  uint8_t colours_[768] = {};
};

class WindowView : public View {
 public:
  ~WindowView() override { stop(); }

  bool begin(std::string& why) override {
    stop();
    link_ = std::make_shared<WindowLink>();
    // The signals sent to the process stay with the main thread, whose handlers
    // give the terminal back.
    const sigset_t blocked = main_thread_signals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread_ = std::thread([link = link_, scale = settings().scale] {
      auto window = std::make_unique<WindowThread>(link, scale);
      window->run();
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    std::unique_lock<std::mutex> lock(link_->mutex);
    if (!link_->changed.wait_for(lock, start_timeout, [this] { return link_->state != WindowState::starting; })) {
      // Left waiting on a display that does not answer: the thread goes on
      // alone and closes what it opened if it ever gets that far.
      link_->stopping = true;
      lock.unlock();
      thread_.detach();
      why = named_displays() + " does not answer (waited " + std::to_string(start_timeout.count()) + " s)";
      return false;
    }
    if (link_->state == WindowState::open) return true;
    why = link_->why;
    const bool stuck = link_->stuck;
    lock.unlock();
    if (stuck) {
      thread_.detach();
    } else {
      thread_.join();
    }
    return false;
  }

  void present(const ShownPicture& picture) override {
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(link_->mutex);
      if (link_->state != WindowState::open) return;
      // A picture the same as the one last given costs nothing more.
      if (std::memcmp(link_->indices, picture.indices, sizeof link_->indices) != 0 ||
          std::memcmp(link_->colours, picture.colours, sizeof link_->colours) != 0) {
        std::memcpy(link_->indices, picture.indices, sizeof link_->indices);
        std::memcpy(link_->colours, picture.colours, sizeof link_->colours);
        link_->fresh = true;
      }
      waiting = link_->fresh;
    }
    // A hidden window is drawn once it shows again, from the newest picture.
    if (waiting && !link_->hidden) wake();
  }

  void end(int64_t) override { stop(); }

  bool is_live() const override { return true; }

  bool has_keys() const override {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->state == WindowState::open || !link_->keys.empty();
  }

  bool take_key(int32_t& character) override {
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (link_->state == WindowState::lost && !loss_reported_) {
      loss_reported_ = true;
      report_line("lorquith: the connection to " + named_displays() +
                     " was lost; the window is gone and the run ends as if it had been closed\n");
    }
    if (link_->keys.empty()) return false;
    character = link_->keys.front();
    link_->keys.pop_front();
    return true;
  }

 private:
  void wake() {
    if (link_->wake_fd >= 0) {
      link_->wake();
      return;
    }
    SDL_Event event{};
    event.type = link_->wake_event;
    SDL_PushEvent(&event);
  }

  void stop() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(link_->mutex);
    link_->stopping = true;
    const bool wake_it = link_->state == WindowState::open;
    lock.unlock();
    if (wake_it) wake();
    lock.lock();
    // A thread that stays in the display library, or one the display keeps
    // from closing, is left to itself.
    const bool ended =
        link_->changed.wait_for(lock, close_timeout, [this] { return link_->ended || link_->stuck; }) && link_->ended;
    lock.unlock();
    if (ended) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  std::shared_ptr<WindowLink> link_ = std::make_shared<WindowLink>();
  std::thread thread_;
  bool loss_reported_ = false;
};

}  // namespace

std::unique_ptr<View> make_window_view() { return std::make_unique<WindowView>(); }
