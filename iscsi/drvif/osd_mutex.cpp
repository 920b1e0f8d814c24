// The access mutex: two System V semaphores shared by every process on the
// host, the first the lock itself, the second the holder's nesting depth
// (99 free, 98 at depth one, one less per re-entry). Every operation carries
// SEM_UNDO so the kernel frees the lock of a holder that dies.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <cerrno>

#include "osd.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zv/ipc.h"

ZV_EXPORT std::int32_t g_AccessMutexKey = static_cast<std::int32_t>(0x84461697u);
ZV_EXPORT std::int32_t g_AccessMutexHandle = -1;
ZV_EXPORT std::int32_t systemLockFlag = 0;
ZV_EXPORT pthread_t systemLock = static_cast<pthread_t>(-1);

namespace {

std::atomic<void (*)(void)> g_wait_check{nullptr};

constexpr int kLockSem = 0;
constexpr int kDepthSem = 1;
constexpr int kDepthFree = 99;
constexpr std::uint32_t kTryIntervalMs = 100;

union semun_arg {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

int sem_step(int id, int sem, int delta, int flags) {
  sembuf op{};
  op.sem_num = static_cast<unsigned short>(sem);
  op.sem_op = static_cast<short>(delta);
  op.sem_flg = static_cast<short>(SEM_UNDO | flags);
  int rc;
  do {
    rc = semop(id, &op, 1);
  } while (rc != 0 && errno == EINTR && (flags & IPC_NOWAIT) == 0);
  return rc;
}

int sem_set(int id, int sem, int value) {
  semun_arg arg{};
  arg.val = value;
  return semctl(id, sem, SETVAL, arg);
}

// The holder's fields are written by one thread and read by others.
bool held_by_this_thread() {
  return __atomic_load_n(&systemLockFlag, __ATOMIC_ACQUIRE) == 1 &&
         pthread_equal(__atomic_load_n(&systemLock, __ATOMIC_ACQUIRE), pthread_self()) != 0;
}

void set_holder(bool held) {
  __atomic_store_n(&systemLock, held ? pthread_self() : static_cast<pthread_t>(-1), __ATOMIC_RELEASE);
  __atomic_store_n(&systemLockFlag, held ? 1 : 0, __ATOMIC_RELEASE);
}

}  // namespace

// Made and set free in one step for everyone else: a process interrupted
// between the two would leave a set at 0/0 that every later caller waits on.
// A set another process made keeps its values, the lock's current state.
ZV_API std::int32_t CreateiSDMAccessMutex(std::int32_t key) {
  const unsigned short free_values[2] = {1, kDepthFree};
  const int id = zv::sem_open_initialised(zv::ipc_key(static_cast<key_t>(key)), 2, 0644, free_values);
  return id >= 0 ? id : -1;
}

ZV_API std::int32_t InitiSDMAccessMutex(std::int32_t id) {
  int rc = sem_set(id, kLockSem, 1);
  if (rc < 0) return rc;
  rc = sem_set(id, kDepthSem, kDepthFree);
  if (rc < 0) return rc;
  return id;
}

ZV_API SDMGT_STATUS LockiSDMAccessMutex(std::int32_t id, std::int32_t timeout) {
  if (held_by_this_thread()) {
    sem_step(id, kDepthSem, -1, 0);
    return SDMGT_NONE;
  }
  // A timeout below one interval still makes one try.
  std::int32_t tries = timeout / 10;
  if (tries < 1) tries = 1;
  bool taken = false;
  for (std::int32_t i = 0; i < tries; ++i) {
    if (sem_step(id, kLockSem, -1, IPC_NOWAIT) == 0) {
      taken = true;
      break;
    }
    // Only a lock held elsewhere is worth waiting for; a set that is gone
    // or was never made will not come back within the wait.
    if (errno != EAGAIN && errno != EINTR) break;
    if (void (*check)(void) = g_wait_check.load()) check();
    if (i + 1 < tries) zv::sleep_ms(kTryIntervalMs);
  }
  if (!taken) return SDMGT_CANNOT_RESERVE_MUTEX;
  set_holder(true);
  if (sem_set(id, kDepthSem, kDepthFree) < 0 || sem_step(id, kDepthSem, -1, 0) != 0) {
    // Give the lock back rather than leave it taken with no holder.
    set_holder(false);
    sem_step(id, kLockSem, 1, 0);
    return SDMGT_CANNOT_RESERVE_MUTEX;
  }
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS UnlockiSDMAccessMutex(std::int32_t id) {
  // Only the holding thread may release; anyone else changes nothing.
  if (!held_by_this_thread()) return SDMGT_CANNOT_RESERVE_MUTEX;
  int depth = semctl(id, kDepthSem, GETVAL);
  if (depth < 0) return SDMGT_CANNOT_RESERVE_MUTEX;
  if (depth != kDepthFree) sem_step(id, kDepthSem, 1, 0);
  if (depth != kDepthFree - 1 && depth != kDepthFree) return SDMGT_NONE;
  set_holder(false);
  if (sem_step(id, kLockSem, 1, 0) != 0) {
    set_holder(true);
    return SDMGT_CANNOT_RESERVE_MUTEX;
  }
  return SDMGT_NONE;
}

ZV_API void SetiSDMLockWaitCheck(void (*check)(void)) { g_wait_check.store(check); }
