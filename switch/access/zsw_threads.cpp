// Locks, signals and worker threads of the switch library over POSIX threads.
#include "zsw_threads.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "zsw_trace.h"

namespace {

// Wraps pthread mutexes, condition variables and threads in heap objects, each with a create and a
// destroy call. A lock adds an owner and a depth to a plain mutex so that its holder can take it
// again. A worker repeats its body until the body sets done or the thread is cancelled between
// passes. zsw_mtDestroyThread ties these together: it sets a flag under the thread's signal lock,
// broadcasts to end a sleep, cancels, joins and only then frees.
void trace_posix(int level, const char* function, const char* call, int error) {
  // Checked here as well, so that no text is formatted for a line that would be filtered out.
  if (zsw_traceLevel() < level) return;
  char text[256];
  std::snprintf(text, sizeof text, "%s failed with error %i - %s", call, error, std::strerror(error));
  zsw__trace(level, function, text);
}

timespec deadline_after(std::uint32_t ms) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // Keeps tv_nsec below one second, as timed waits require: 2500 ms after 10.7 s gives 12 s and
  // 1200000000 ns, which becomes 13 s and 200000000 ns.
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// One pass of the body per call; cancellation gets in only between passes,
// so a body is never stopped with a lock held or a record half written.
void* thread_wrapper(void* arg) {
  auto* thread = static_cast<ZSW_THREAD_T*>(arg);
  int old = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old);
  int done = 0;
  while (done == 0) {
    // The body's return value is ignored; only done ends the loop.
    thread->pFunc(thread, thread->pData, &done);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
    pthread_testcancel();
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
  }
  return nullptr;
}

}  // namespace

// The answer is reliable without the mutex: only the calling thread ever stores its own id here,
// so no other thread can turn the result true or false meanwhile. A zero pthread_t stands for no
// holder.
int zsw_mtOwnedByCurrent(const ZSW_DATALOCK_T* lock) {
  const pthread_t holder = lock->lockedByThread.load();
  return holder != pthread_t{} && pthread_equal(holder, pthread_self()) ? 1 : 0;
}

int zsw_mtCreateLock(ZSW_DATALOCK_T** lock) {
  if (lock == nullptr) return 0;
  auto* l = static_cast<ZSW_DATALOCK_T*>(std::calloc(1, sizeof(ZSW_DATALOCK_T)));
  if (l == nullptr) return 0;
  // calloc gives raw memory, so the atomics are constructed in place; zsw_mtDestroyLock ends them
  // by hand before the free.
  new (&l->lockedByThread) std::atomic<pthread_t>(pthread_t{});
  new (&l->count) std::atomic<int>(0);
  const int rc = pthread_mutex_init(&l->mutex, nullptr);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCreateLock", "pthread_mutex_init", rc);
    std::free(l);
    return 0;
  }
  *lock = l;
  return 1;
}

int zsw_mtCloseLock(ZSW_DATALOCK_T* lock) {
  // A null lock counts as taken here, while zsw_mtOpenLock answers 0 for it.
  if (lock == nullptr) return 1;
  if (zsw_mtOwnedByCurrent(lock)) {
    // The mutex is not recursive, so locking it again would not work; a second close only raises
    // count to 2, and two opens are then needed.
    ++lock->count;
    return 1;
  }
  const int rc = pthread_mutex_lock(&lock->mutex);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCloseLock", "pthread_mutex_lock", rc);
    return 0;
  }
  lock->lockedByThread.store(pthread_self());
  lock->count.store(1);
  return 1;
}

int zsw_mtCloseLockTimed(ZSW_DATALOCK_T* lock, std::uint32_t ms) {
  if (lock == nullptr) return 1;
  if (zsw_mtOwnedByCurrent(lock)) {
    ++lock->count;
    return 1;
  }
  // The mutex times out on the wall clock.
  const std::uint32_t scaled = zsw_scaleMs(ms);
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += static_cast<time_t>(scaled / 1000);
  until.tv_nsec += static_cast<long>(scaled % 1000) * 1000000L;
  // Carries a full second over: 950 ms into a second plus 120 ms gives 1070000000 ns, stored as
  // one more second and 70000000 ns.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  const int rc = pthread_mutex_timedlock(&lock->mutex, &until);
  // A timeout is not traced. As -1 is also non-zero, a caller must compare with 1 and not merely
  // test for truth.
  if (rc == ETIMEDOUT) return -1;
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCloseLockTimed", "pthread_mutex_timedlock", rc);
    return 0;
  }
  lock->lockedByThread.store(pthread_self());
  lock->count.store(1);
  return 1;
}

int zsw_mtOpenLock(ZSW_DATALOCK_T* lock) {
  if (lock == nullptr) return 0;
  if (!zsw_mtOwnedByCurrent(lock)) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_mtOpenLock", "called by thread that doesn't own the lock");
    return 0;
  }
  // fetch_sub answers the count before the decrement, so 1 marks the outermost level; from 2 the
  // lock stays held.
  if (lock->count.fetch_sub(1) == 1) {
    // The owner is cleared while the mutex is still held. After the unlock, another thread may
    // already have stored its id, and this store would erase it.
    lock->lockedByThread.store(pthread_t{});
    const int rc = pthread_mutex_unlock(&lock->mutex);
    if (rc != 0) {
      trace_posix(ZSW_TRACE_ERRS, "zsw_mtOpenLock", "pthread_mutex_unlock", rc);
      return 0;
    }
  }
  return 1;
}

int zsw_mtDestroyLock(ZSW_DATALOCK_T* lock) {
  if (lock == nullptr) return 0;
  const int rc = pthread_mutex_destroy(&lock->mutex);
  lock->lockedByThread.~atomic();
  lock->count.~atomic();
  std::free(lock);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtDestroyLock", "pthread_mutex_destroy", rc);
    return 0;
  }
  return 1;
}

int zsw_mtCreateSignal(ZSW_SIGNAL_T** signal) {
  if (signal == nullptr) return 0;
  auto* s = static_cast<ZSW_SIGNAL_T*>(std::calloc(1, sizeof(ZSW_SIGNAL_T)));
  if (s == nullptr) return 0;
  int rc = pthread_mutex_init(&s->signalLock, nullptr);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCreateSignal", "pthread_mutex_init", rc);
    std::free(s);
    return 0;
  }
  // Timed waits run on the monotonic clock: a step of the wall clock must not
  // stall or fire every waiter at once.
  pthread_condattr_t attr;
  // This clock must match the one deadline_after reads, as the timed wait compares the deadline
  // with it.
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  rc = pthread_cond_init(&s->signal, &attr);
  pthread_condattr_destroy(&attr);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCreateSignal", "pthread_cond_init", rc);
    pthread_mutex_destroy(&s->signalLock);
    std::free(s);
    return 0;
  }
  *signal = s;
  return 1;
}

int zsw_mtLockSignalData(ZSW_SIGNAL_T* signal) {
  if (signal == nullptr) return 0;
  const int rc = pthread_mutex_lock(&signal->signalLock);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtLockSignalData", "pthread_mutex_lock", rc);
    return 0;
  }
  return 1;
}

int zsw_mtUnlockSignalData(ZSW_SIGNAL_T* signal) {
  if (signal == nullptr) return 0;
  const int rc = pthread_mutex_unlock(&signal->signalLock);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtUnlockSignalData", "pthread_mutex_unlock", rc);
    return 0;
  }
  return 1;
}

// The caller must hold signalLock through zsw_mtLockSignalData. The wait releases it while
// sleeping and takes it again before returning. Wake-ups can be spurious, so the caller checks its
// condition again.
int zsw_mtWaitForSignal(ZSW_SIGNAL_T* signal, std::uint32_t ms) {
  if (signal == nullptr) return 0;
  if (ms == ZSW_WAIT_FOREVER) {
    const int rc = pthread_cond_wait(&signal->signal, &signal->signalLock);
    if (rc != 0) trace_posix(ZSW_TRACE_ERRS, "zsw_mtWaitForSignal", "pthread_cond_wait", rc);
    return 1;
  }
  const timespec deadline = deadline_after(zsw_scaleMs(ms));
  const int rc = pthread_cond_timedwait(&signal->signal, &signal->signalLock, &deadline);
  if (rc != 0 && rc != ETIMEDOUT) trace_posix(ZSW_TRACE_ERRS, "zsw_mtWaitForSignal", "pthread_cond_timedwait", rc);
  // A broadcast and the deadline both answer 1: callers look at their data.
  return 1;
}

int zsw_mtBroadCastSignal(ZSW_SIGNAL_T* signal) {
  if (signal == nullptr) return 0;
  const int rc = pthread_cond_broadcast(&signal->signal);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtBroadCastSignal", "pthread_cond_broadcast", rc);
    return 0;
  }
  return 1;
}

// No thread may still be waiting on the signal. Failures are only traced, and the memory is freed
// regardless.
int zsw_mtDestroySignal(ZSW_SIGNAL_T* signal) {
  if (signal == nullptr) return 0;
  int rc = pthread_cond_destroy(&signal->signal);
  if (rc != 0) trace_posix(ZSW_TRACE_WARNINGS, "zsw_mtDestroySignal", "pthread_cond_destroy", rc);
  rc = pthread_mutex_destroy(&signal->signalLock);
  if (rc != 0) trace_posix(ZSW_TRACE_WARNINGS, "zsw_mtDestroySignal", "pthread_mutex_destroy", rc);
  std::free(signal);
  return 1;
}

int zsw_mtCreateThread(ZSW_THREAD_T** thread, ZSW_THREADCALLBACK_T body, void* data) {
  if (thread == nullptr || body == nullptr) return 0;
  auto* t = static_cast<ZSW_THREAD_T*>(std::calloc(1, sizeof(ZSW_THREAD_T)));
  if (t == nullptr) return 0;
  t->pData = data;
  t->pFunc = body;
  // Everything the new thread reads is set up before pthread_create, since it may run before that
  // call returns.
  if (!zsw_mtCreateSignal(&t->threadCancelled)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_mtCreateThread", "zsw_mtCreateSignal failed");
    std::free(t);
    return 0;
  }
  const int rc = pthread_create(&t->threadHandle, nullptr, thread_wrapper, t);
  if (rc != 0) {
    trace_posix(ZSW_TRACE_ERRS, "zsw_mtCreateThread", "pthread_create", rc);
    zsw_mtDestroySignal(t->threadCancelled);
    std::free(t);
    return 0;
  }
  *thread = t;
  return 1;
}

// A non-null thread gets 1 whether the time passed, a cancel came or the wait failed, so the
// result does not tell a body to stop. With ms = 0 it returns without looking at the flag.
int zsw_mtThreadWait(ZSW_THREAD_T* thread, std::uint32_t ms) {
  if (thread == nullptr) return 0;
  if (ms == 0) return 1;
  if (!zsw_mtLockSignalData(thread->threadCancelled)) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_mtThreadWait", "zsw_mtLockSignalData failed");
    return 1;
  }
  // Flag and wait share one hold of the lock, so a cancel cannot slip in between the test and the
  // sleep.
  if (thread->cancelRequested == 0 && !zsw_mtWaitForSignal(thread->threadCancelled, ms)) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_mtThreadWait", "zsw_mtWaitForSignal failed");
  }
  zsw_mtUnlockSignalData(thread->threadCancelled);
  return 1;
}

// Lets a long body be cancelled in mid-pass. The thread may end inside this call, so the body must
// hold no lock or unfinished work here.
void zsw_mtThreadTestCancelled(ZSW_THREAD_T* thread) {
  if (thread == nullptr) return;
  int old = 0;
  int rc = pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
  if (rc != 0) trace_posix(ZSW_TRACE_ERRS, "zsw_mtThreadTestCancelled", "pthread_setcancelstate", rc);
  pthread_testcancel();
  int ignored = 0;
  // Puts back the state found on entry, which in a worker's pass is disabled.
  rc = pthread_setcancelstate(old, &ignored);
  if (rc != 0) trace_posix(ZSW_TRACE_ERRS, "zsw_mtThreadTestCancelled", "pthread_setcancelstate", rc);
}

// Must be called from another thread, because it joins the worker; a pass under way is finished
// first unless it reaches zsw_mtThreadTestCancelled.
int zsw_mtDestroyThread(ZSW_THREAD_T* thread) {
  if (thread == nullptr) return 0;
  if (zsw_mtLockSignalData(thread->threadCancelled)) {
    thread->cancelRequested = 1;
    zsw_mtUnlockSignalData(thread->threadCancelled);
  }
  // The broadcast is what ends a zsw_mtThreadWait: cancellation is off during a pass, so
  // pthread_cancel alone would stay pending until the sleep ran out.
  if (!zsw_mtBroadCastSignal(thread->threadCancelled)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_mtDestroyThread", "zsw_mtBroadCastSignal failed");
  }
  int rc = pthread_cancel(thread->threadHandle);
  if (rc != 0) trace_posix(ZSW_TRACE_ERRS, "zsw_mtDestroyThread", "pthread_cancel", rc);
  // The worker uses the structure and its signal until it ends, so both are freed only after the
  // join.
  rc = pthread_join(thread->threadHandle, nullptr);
  if (rc != 0) trace_posix(ZSW_TRACE_ERRS, "zsw_mtDestroyThread", "pthread_join", rc);
  if (!zsw_mtDestroySignal(thread->threadCancelled)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_mtDestroyThread", "zsw_mtDestroySignal failed");
  }
  std::free(thread);
  return 1;
}

int zsw_mtThreadIsCurrent(const ZSW_THREAD_T* thread) {
  return thread != nullptr && pthread_equal(thread->threadHandle, pthread_self()) ? 1 : 0;
}

pthread_t zsw_mtCurrentThreadID(void) { return pthread_self(); }
