/*
 * Turns signals into a number that ordinary code polls with interrupt_pending. The handler records
 * the signal and then runs the optional hook; end_by_signal finishes the process so its parent
 * sees the signal as the cause.
 */
#include "zv/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "zv/safefile.h"

namespace zv {

namespace {

std::atomic<int> g_pending{0};
std::atomic<InterruptHook> g_hook{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int signal) {
  const int saved_errno = errno;
  interrupt_request(signal);
  if (InterruptHook hook = g_hook.load(); hook != nullptr) hook(signal);
  errno = saved_errno;
}

}  // namespace

void interrupt_install(std::initializer_list<int> signals, InterruptHook hook) {
  // Stored before any handler is in place, so the first signal already finds it.
  g_hook.store(hook);
  for (int s : signals) {
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocking call that can be interrupted returns EINTR, giving its caller
    // a chance to poll.
    action.sa_flags = 0;
    if (sigaction(s, nullptr, &old) != 0) continue;
    // A signal ignored from the start, as under nohup, stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int interrupt_pending() noexcept { return g_pending.load(); }

void interrupt_request(int signal) noexcept {
  int expected = 0;
  // The first signal is kept: 15 arriving after 2 leaves 2.
  g_pending.compare_exchange_strong(expected, signal);
}

void interrupt_clear() noexcept { g_pending.store(0); }

void end_by_signal(int signal) noexcept {
  remove_temp_files();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // A signal is blocked while its own handler runs, so raise would otherwise stay pending when
  // called from there.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // A signal whose default is to go on (or one that cannot reach us): end as
  // a shell reports a signal's end.
  _exit(128 + signal);
}

}  // namespace zv
