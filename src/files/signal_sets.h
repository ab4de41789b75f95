// The sets of signals the process treats alike, and a guard that holds a set back.
#pragma once
#include <signal.h>

// Sent from outside, or by a limit the process reached.
inline constexpr int sent_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                       SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR,  SIGSTKFLT};
// Raised by a fault of the process itself (or sent like the others).
inline constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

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
