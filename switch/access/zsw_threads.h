#pragma once
// The switch library's thin layer over POSIX threads and its millisecond
// time. These calls answer 1 for success and 0 for failure; their callers map
// a 0 to ZSW_ERR_SYNCH_FAILURE.
//
// Durations: every wait of the library goes through these calls or through
// zsw_scaleMs, which shortens the values written in the code by
// $ZV_SLEEP_SCALE for tests. The waits below (signal, thread sleep, msleep)
// scale their argument themselves; a caller that builds a deadline with
// zsw_IncRTime scales its duration with zsw_scaleMs first.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "zsw_api.h"

// A lock its holder may take again; "close" takes it, "open" releases it.
// Other threads read lockedByThread and count without the mutex.
typedef struct zsw_datalock_s {
  pthread_mutex_t mutex;
  std::atomic<pthread_t> lockedByThread;
  std::atomic<int> count;
} ZSW_DATALOCK_T;

typedef struct zsw_signal_t {
  pthread_cond_t signal;
  pthread_mutex_t signalLock;
} ZSW_SIGNAL_T;

typedef struct zsw_thread_s ZSW_THREAD_T;
typedef int (*ZSW_THREADCALLBACK_T)(ZSW_THREAD_T* thread, void* data, int* done);
struct zsw_thread_s {
  void* pData;
  ZSW_THREADCALLBACK_T pFunc;
  pthread_t threadHandle;
  ZSW_SIGNAL_T* threadCancelled;
  // Set under threadCancelled's lock before the broadcast, so a body that
  // starts its sleep after the broadcast does not sleep it out.
  int cancelRequested;
};

// Whole milliseconds: tv_nsec is always a multiple of 1000000.
typedef struct zsw_realtime_s {
  std::int32_t tv_sec;
  std::int32_t tv_nsec;
} ZSW_REALTIME_T;

// 0xFFFFFFFF: wait without a limit.
inline constexpr std::uint32_t ZSW_WAIT_FOREVER = 0xFFFFFFFFu;
// The 100 ms passes of the agent and event threads never poll faster than
// this under a small scale.
inline constexpr std::uint32_t ZSW_PASS_FLOOR_MS = 10;

std::uint32_t zsw_scaleMs(std::uint32_t ms, std::uint32_t floorMs = 1);
// The time a switch gets to answer one request. The sleep scale shortens what
// a host would sit through, not the switch's time to answer, which a loaded
// machine stretches: a deadline keeps at least two seconds (or its own value,
// if shorter). A wait for an answer ends when the answer comes, so only a
// request left unanswered waits longer.
std::uint32_t zsw_answerMs(std::uint32_t ms);

int zsw_mtCreateLock(ZSW_DATALOCK_T** lock);
int zsw_mtCloseLock(ZSW_DATALOCK_T* lock);
int zsw_mtOpenLock(ZSW_DATALOCK_T* lock);
// As zsw_mtCloseLock, but gives up after ms (scaled): -1 then.
int zsw_mtCloseLockTimed(ZSW_DATALOCK_T* lock, std::uint32_t ms);
int zsw_mtDestroyLock(ZSW_DATALOCK_T* lock);
int zsw_mtOwnedByCurrent(const ZSW_DATALOCK_T* lock);

int zsw_mtCreateThread(ZSW_THREAD_T** thread, ZSW_THREADCALLBACK_T body, void* data);
int zsw_mtDestroyThread(ZSW_THREAD_T* thread);
int zsw_mtThreadWait(ZSW_THREAD_T* thread, std::uint32_t ms);
void zsw_mtThreadTestCancelled(ZSW_THREAD_T* thread);
int zsw_mtThreadIsCurrent(const ZSW_THREAD_T* thread);
pthread_t zsw_mtCurrentThreadID(void);

int zsw_mtCreateSignal(ZSW_SIGNAL_T** signal);
int zsw_mtLockSignalData(ZSW_SIGNAL_T* signal);
int zsw_mtUnlockSignalData(ZSW_SIGNAL_T* signal);
int zsw_mtWaitForSignal(ZSW_SIGNAL_T* signal, std::uint32_t ms);
int zsw_mtBroadCastSignal(ZSW_SIGNAL_T* signal);
int zsw_mtDestroySignal(ZSW_SIGNAL_T* signal);

void zsw_RTime(ZSW_REALTIME_T* now);
void zsw_IncRTime(ZSW_REALTIME_T* time, std::int32_t ms);
int zsw_CompRTime(const ZSW_REALTIME_T* a, const ZSW_REALTIME_T* b);
std::uint32_t zsw_MSDiffRTime(const ZSW_REALTIME_T* a, const ZSW_REALTIME_T* b);
void zsw_msleep(std::uint32_t ms);
