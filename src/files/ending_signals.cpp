#include "files/ending_signals.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "files/partial_files.h"

namespace {

constexpr int signal_slots = 65;
struct sigaction previous_actions[signal_slots];
std::atomic<void (*)()> give_back_hook{nullptr};
std::atomic<bool> ending{false};
std::atomic<bool> cleaned_up{false};

bool is_fault_signal(int number) {
  for (const int fault : fault_signals) {
    if (fault == number) return true;
  }
  return false;
}

// Dies of the signal with its default action. A fault the kernel raised goes
// first to the handler that was there before, if any (a sanitizer's, which
// reports it).
void die_of(int number, siginfo_t* info, void* context) {
  const bool raised_by_a_fault = info != nullptr && info->si_code > 0 && is_fault_signal(number);
  if (raised_by_a_fault && number < signal_slots) {
    const struct sigaction& previous = previous_actions[number];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(number, info, context);
    } else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
               previous.sa_handler != SIG_IGN) {
      previous.sa_handler(number);
    }
  }
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  raise(number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Async-signal-safe: the hook, unlink, rmdir, sigaction, raise, nanosleep.
void on_ending_signal(int number, siginfo_t* info, void* context) {
  if (!ending.exchange(true)) {
    if (void (*give_back)() = give_back_hook.load()) give_back();
    remove_partial_files();
    cleaned_up = true;
  } else {
    // Another thread's signal came first: its cleaning up ends before this death.
    const timespec step{0, 1'000'000};
    for (int waited = 0; !cleaned_up.load() && waited < 3000; ++waited) nanosleep(&step, nullptr);
  }
  die_of(number, info, context);
}

// A stack of its own for the handlers, so that a stack overflow still gives
// the terminal back; kept where a sanitizer has set one up already.
void use_signal_stack() {
  static char stack_bytes[64 * 1024];
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t own{};
  own.ss_sp = stack_bytes;
  own.ss_size = sizeof stack_bytes;
  sigaltstack(&own, nullptr);
}

void install(int number, const sigset_t& held) {
  // Read straight into its slot: a local copied there makes gcc 12 warn, wrongly, of a dangling pointer.
  struct sigaction unslotted {};
  struct sigaction& previous = number < signal_slots ? previous_actions[number] : unslotted;
  if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_sigaction = on_ending_signal;
  action.sa_mask = held;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigaction(number, &action, nullptr);
}

}  // namespace

void ending_signals_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  use_signal_stack();
  // While one handler runs, every other ending signal waits: the process dies of the first.
  const sigset_t held = ending_signals();
  for (const int number : sent_signals) install(number, held);
  for (const int number : fault_signals) install(number, held);
  std::atexit(remove_partial_files);
}

void ending_signals_set_give_back(void (*give_back)()) { give_back_hook = give_back; }
