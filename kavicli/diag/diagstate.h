#pragma once
// The state every diagnostic test of the engine shares: one test runs at a
// time, on the command-line thread or on the single worker thread while its
// starter waits. g_DiagState is also written from other threads (the
// command line's signal watcher, the unified API's abort call), hence atomic.
#include <atomic>

// 0 before a threaded start, 2 running, 1 asked to stop (or a loop that
// ended that way), 3 finished.
inline constexpr int kDiagStarting = 0;
inline constexpr int kDiagStop = 1;
inline constexpr int kDiagRunning = 2;
inline constexpr int kDiagFinished = 3;

// What a test answers when a run or a target of it failed, whatever the
// rows it printed: the exit code of the command line.
inline constexpr int kDiagTestFailed = 42;

extern std::atomic<int> g_DiagState;

// Sets g_DiagState to running, or to stop when a termination signal of the
// command line came first: a test started after the signal stops at its
// first step too.
void diag_mark_running();
// The result code of the last test.
extern int g_iDiagResult;
// Errors counted by the result printers over the life of the process.
extern int g_iDiagTotalErrors;
// Passes of the current loop.
extern int g_TotalRun;
// Set by the target-based engines on a target failure; cleared when a loop
// starts.
extern int g_bDiagErr;
