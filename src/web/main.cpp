// The page's program: the viewer on the emulated PC, hosted by the browser.
#include "app/run_demo.h"
#include "pc/console_keyboard.h"
#include "pc/machine.h"
#include "web/browser_host.h"

int main() {
  static BrowserHost host;
  machine_attach(&host);
  console_keyboard_script(browser_frames_until_key());
  return lorquith_main();
}
