#pragma once
// A signal that ends a command line is a request, not an immediate end: the
// handler only records it, and the command's own thread honours it at its
// next step, once nothing is half-written and nothing in use has been freed.
// The command then cleans up on that thread and ends by the signal, so its
// parent sees the signal (130 for SIGINT, 143 for SIGTERM in a shell).
//
// Each library links its own copy: the request is seen by the library whose
// command line installed the handlers.
#include <csignal>
#include <initializer_list>

namespace zv {

// Called from the handler, after the request is recorded; must be safe in a
// signal handler (e.g. tell a running test to stop at its next step).
using InterruptHook = void (*)(int signal);

// Installs the handler for these signals. A signal the parent process left
// ignored stays ignored. The handler does not restart system calls, so a
// blocking read or wait returns EINTR and its caller can look at the request.
void interrupt_install(std::initializer_list<int> signals, InterruptHook hook = nullptr);

// The first signal received since install (later ones change nothing), or 0.
int interrupt_pending() noexcept;

// Records a request as the handler does (for tests and for a caller that
// learnt of the signal another way).
void interrupt_request(int signal) noexcept;

// Forgets a request (a new session of an interactive shell, tests).
void interrupt_clear() noexcept;

// Removes the open temporary files of the safe writer, restores the signal's
// default action and ends the process by it. Safe in a signal handler; never
// returns.
[[noreturn]] void end_by_signal(int signal) noexcept;

}  // namespace zv
