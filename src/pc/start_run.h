// The start of every run, whoever runs it (the viewer, the web page, v10, a
// test, a benchmark, a fuzzer): the PC as at power-on, plugged into its host,
// with the keyboard's script. What a run in one process leaves in the machine
// never reaches the next.
#pragma once
#include <cstdint>

class Host;

// Powers the machine on (machine_power_on), attaches `host` (null: the
// NullHost) and sets the keyboard's script: a carriage return once
// key_after_tests key tests have been made in mode 13h, -1 for none.
void start_run(Host* host, int64_t key_after_tests);
