#pragma once
// The engine's change poller: it drains each port's adapter events, folds
// them into the port's status bits, drives target beaconing and announces
// that the shown configuration is stale. Also the two process-wide change
// flags and the launcher that runs the loop on its own thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "sdmapi.h"

// The poller runs on its own thread beside the engine's commands.
extern std::atomic<int> g_localConfigChange;
extern std::atomic<int> g_ForceRebuildDB;

extern "C" {

int GetConfigChangeStatus(void);
int getRebuildDBRequest(void);
int forceSingleRefresh(void);
int ClearSingleRefresh(void);
// -2 when any port had a change event (link down, SCR or device update).
int handleAEN(void);
// Runs until the core's polling switch is off; the last handleAEN result.
int pollingEvents(void);
int startGetAenEvents(void);
// Starts the loop on a new thread and returns once it runs (at once when the
// thread cannot be created).
int CreateGetAenThread(void);

}  // extern "C"

namespace zvengine {

// What the poller calls outside the engine; tests put fakes in place.
struct PollerCalls {
  SDMGT_STATUS (*get_aen)(std::int32_t device, ASYNCEVENT* events, std::uint32_t size, std::uint32_t* count);
  int (*target_beacon)();
  int (*port_state_change)();
  int (*lun_path_change)();
  int (*fo_stop_statistics)();
  int (*create_thread)(pthread_t* thread, void* (*body)(void*), void* arg);
};

const PollerCalls& poller_calls();
// Installs a table (null puts the real calls back); returns the previous one.
PollerCalls set_poller_calls(const PollerCalls* calls);

// Marks the loop as started and wakes CreateGetAenThread; startGetAenEvents
// calls it before its first turn.
void signal_loop_started();
// The next turn counts as the process's first again (for tests).
void reset_first_turn();

}  // namespace zvengine
