// The first C++ the image runs, once the stub has put it in protected mode
// and start32.asm has cleared its memory.
#include <cstdlib>

int main(int, char**);

extern "C" [[noreturn]] void image_main() {
  // Hardware interrupts are served from here on, in protected mode too (start32.asm).
  __asm__ volatile("sti");
  static char program_name[] = "LORQUITH";
  static char* arguments[] = {program_name, nullptr};
  std::exit(main(1, arguments));
}
