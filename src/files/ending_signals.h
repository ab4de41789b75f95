// The signals that end the process. Whichever comes, the terminal is given
// back and what is partial is removed before the process dies of that signal,
// with its default action, as if nothing had been installed.
#pragma once
#include "files/signal_sets.h"

// Installs the handlers, once; a signal the process started with ignored stays
// ignored. The exit removes what is partial too.
void ending_signals_install();

// Run first by each handler: gives the terminal back. Async-signal-safe.
void ending_signals_set_give_back(void (*give_back)());
