// Runs one view on its own for the view tests, with a known picture.
//   view_driver window [K]  opens the window, shows the test picture, prints
//                         "shown" once it is up and "key N" for each key,
//                         and ends after K keys (1 when not given)
//   view_driver terminal  draws a changing picture in the terminal, raw input,
//                         until a byte arrives on standard input; the byte F
//                         makes a real memory fault instead
//   view_driver raw       raw input only, until a byte arrives
// Each gives up after 30 seconds with status 3.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/terminal/host_terminal.h"
#include "record/view.h"
#include "support/test_picture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto give_up_after = std::chrono::seconds(30);
constexpr auto refresh = std::chrono::microseconds(14268);

// The byte that has come on standard input, or -1.
int byte_on_stdin() {
  pollfd request{STDIN_FILENO, POLLIN, 0};
  if (poll(&request, 1, 0) != 1) return -1;
  unsigned char byte = 0;
  return read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// A write to a page that may not be written: the kernel's SIGSEGV, as a bug would raise it.
void fault() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char*>(page) = 1;
}

int run_window(int keys_wanted) {
  auto view = make_window_view();
  std::string why;
  if (!view->begin(why)) {
    std::fprintf(stderr, "view_driver: %s\n", why.c_str());
    return 1;
  }
  static uint8_t indices[64000];
  static uint8_t colours[768];
  make_test_picture(indices, colours);
  const auto start = Clock::now();
  int64_t presented = 0;
  bool announced = false;
  for (;;) {
    view->present(ShownPicture{indices, colours, presented * dots_per_refresh});
    ++presented;
    if (!announced && presented == 20) {
      std::printf("shown\n");
      std::fflush(stdout);
      announced = true;
    }
    int32_t key = 0;
    while (view->take_key(key)) {
      std::printf("key %d\n", key);
      std::fflush(stdout);
      if (--keys_wanted <= 0) {
        view->end(presented * dots_per_refresh);
        return 0;
      }
    }
    if (Clock::now() - start > give_up_after) return 3;
    view->idle();
    std::this_thread::sleep_for(refresh);
  }
}

int run_terminal() {
  auto view = make_terminal_view();
  std::string why;
  if (!view->begin(why)) {
    std::fprintf(stderr, "view_driver: %s\n", why.c_str());
    return 1;
  }
  host_terminal_raw(true);
  static uint8_t indices[64000];
  static uint8_t colours[768];
  make_test_picture(indices, colours);
  const auto start = Clock::now();
  int64_t presented = 0;
  int byte = -1;
  while ((byte = byte_on_stdin()) < 0) {
    if (Clock::now() - start > give_up_after) return 3;
    // A block that moves, so every refresh has something to write.
    for (int32_t y = 0; y < 50; ++y) std::memset(indices + y * 320 + presented % 280, static_cast<int>(presented % 32), 40);
    view->present(ShownPicture{indices, colours, presented * dots_per_refresh});
    ++presented;
    std::this_thread::sleep_for(refresh);
  }
  if (byte == 'F') fault();
  view->end(presented * dots_per_refresh);
  host_terminal_raw(false);
  return 0;
}

int run_raw() {
  host_terminal_raw(true);
  const auto start = Clock::now();
  while (byte_on_stdin() < 0) {
    if (Clock::now() - start > give_up_after) return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  host_terminal_raw(false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "window") return run_window(argc > 2 ? std::atoi(argv[2]) : 1);
  if (mode == "terminal") return run_terminal();
  if (mode == "raw") return run_raw();
  std::fprintf(stderr, "usage: view_driver window|terminal|raw\n");
  return 2;
}
