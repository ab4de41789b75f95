/*
 * Builds both sets from the header's arrays, so a signal added to sent_signals joins both.
 */
#include "files/signal_sets.h"

#include <initializer_list>

sigset_t main_thread_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : sent_signals) {
    // A failing write raises these two in the writing thread itself.
    if (number != SIGPIPE && number != SIGXFSZ) sigaddset(&set, number);
  }
  for (const int number : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, number);
  return set;
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : sent_signals) sigaddset(&set, number);
  for (const int number : fault_signals) sigaddset(&set, number);
  return set;
}
