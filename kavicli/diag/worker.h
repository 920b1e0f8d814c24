#pragma once
// The one worker thread of the engine's long tests and monitors: a starter
// runs a loop on the worker while the calling thread waits for it, with the
// terminal saved and restored around it. Also the key source every loop
// polls and the step that puts the terminal back into line mode.
#include <pthread.h>

struct SDMDevice;

namespace zvdiag {

using Loop = int (*)(SDMDevice* device);

// Runs loop(device) on the worker thread and returns when it has ended: 0,
// or 115 when the thread could not be created (then nothing ran). starter
// names the caller in the log; a diagnostics starter sets g_DiagState to 0
// before the thread starts. With loop_result, the loop's own answer goes
// there (115 when it never ran).
int run_on_worker(const char* starter, Loop loop, SDMDevice* device, bool diagnostics, int* loop_result = nullptr);

// Thread creation, replaceable so a test can make it fail; an error number.
using ThreadCreate = int (*)(pthread_t* thread, void* (*body)(void*), void* argument);
// Returns the previous call; null puts pthread_create back.
ThreadCreate set_thread_create(ThreadCreate create);

// Where the loops read keys: the command line's key polling unless a test
// scripts another.
struct KeySource {
  int (*hit)();      // 1 when a key waits, 0 when none; -1 when input is closed
  int (*get)();      // the key; -1 at end of input or on a read error
  void (*discard)(); // drops what else is pending
};
const KeySource& key_source();
// Installs a source (null puts the command line's back); returns the previous.
KeySource set_key_source(const KeySource* source);

// What next_key answers once no key can come: standard input at its end,
// closed or unreadable. A loop that only a key ends stops on it.
constexpr int kInputEnded = -2;

// The key waiting, with the rest of the pending input discarded; -1 when
// none waits, kInputEnded at the end of standard input or when it is closed.
int next_key();

// The wait between two passes of a loop, in whole seconds; a termination
// signal's request ends it at the next second, so the loop sees the request
// without waiting out a long interval.
void pause_between_passes(int seconds);

// Puts the terminal back into line mode with echo; nothing when standard
// input is no terminal (a pipe or a file has no mode to put back).
void restore_line_mode();

// Whether standard input is a terminal: 1 or 0. Replaceable so a test can
// stand for a terminal; returns the previous check, null puts isatty back.
using TerminalCheck = int (*)();
TerminalCheck set_terminal_check(TerminalCheck check);

}  // namespace zvdiag
