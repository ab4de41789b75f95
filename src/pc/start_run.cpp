/*
 * Powers on before attaching, because power-on carries over the previous run's host.
 */
#include "pc/start_run.h"

#include "pc/console_keyboard.h"
#include "pc/machine.h"

void start_run(Host* host, int64_t key_after_tests) {
  machine_power_on();
  machine_attach(host);
  console_keyboard_script(key_after_tests);
}
