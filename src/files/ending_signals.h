// The signals that end the process. Whichever comes, the terminal is given
// back and what is partial is removed before the process dies of that signal,
// with its default action, as if nothing had been installed.
#pragma once
#include <signal.h>

// Installs the handlers, once; a signal the process started with ignored stays
// ignored. The exit removes what is partial too.
void ending_signals_install();

// Run first by each handler: gives the terminal back. Async-signal-safe.
void ending_signals_set_give_back(void (*give_back)());

// The signals sent to the process as a whole that its main thread handles:
// the ending ones that do not come from a fault, and those of job control and
// resizing. A thread that only writes blocks them.
sigset_t main_thread_signals();

// Every signal that ends the process, sent or raised by a fault.
sigset_t ending_signals();

// The signals of a set wait in the calling thread while this lives. Async-signal-safe.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const sigset_t& signals) { pthread_sigmask(SIG_BLOCK, &signals, &previous_); }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};
