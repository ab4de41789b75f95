// The viewer run headless on the virtual clock, as the native program runs with
// LORQUITH_DISPLAY=none, writing every picture the display presents (the fades
// included) for the page's test to compare its canvas with: for each, the 64000
// palette indices, then the 768 widened colours.
//
//   present_dump OUTPUT FRAMES   (the name line on standard input, the folder is the current one)
#include <cstdio>
#include <cstdlib>

#include "app/run_demo.h"
#include "pc/host.h"
#include "pc/pc.h"
#include "pc/start_run.h"

namespace {

class PresentDumpHost : public NullHost {
 public:
  explicit PresentDumpHost(std::FILE* out) : out_(out) {}

  void present(const ShownPicture& picture) override {
    if (std::fwrite(picture.indices, 1, display_bytes, out_) != display_bytes ||
        std::fwrite(picture.colours, 1, 768, out_) != 768) {
      std::fputs("present_dump: cannot write the pictures\n", stderr);
      std::exit(1);
    }
  }

 private:
  std::FILE* out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: present_dump OUTPUT FRAMES\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  static PresentDumpHost host(out);
  start_run(&host, std::strtoll(argv[2], nullptr, 10));
  const int status = lorquith_main();
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return status;
}
