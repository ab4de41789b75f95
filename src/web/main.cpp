// The page's program: the viewer on the emulated PC, hosted by the browser.
#include "app/run_demo.h"
#include "pc/start_run.h"
#include "web/browser_host.h"

int main() {
  static BrowserHost host;
  start_run(&host, browser_frames_until_key());
  return lorquith_main();
}
