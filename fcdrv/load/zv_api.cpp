#include "load/zv_api.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "zv/ipc.h"
#include "debug/zv_dbg.h"

int api_dbupdate_sem_id = -1;
int api_flash_sem_id = -1;
int api_dbg_sem_id = -1;

namespace {

constexpr int kSemPerm = 0644;

// Whether this process has written an adapter (flash, NVRAM, VPD) through
// the library: from then on a change is under way, and a signal no longer
// ends a wait for a lock.
std::atomic<bool> g_adapter_written{false};
// Set once a signal ended a wait of this process: its later waits do not
// block again (no second signal comes to end them).
std::atomic<bool> g_wait_cut{false};

int sem_op(int sem_id, short delta, const char* func_name, const char* warning) {
  int err = EINVAL;
  if (sem_id >= 0) {
    sembuf op{};
    op.sem_num = 0;
    op.sem_op = delta;
    op.sem_flg = SEM_UNDO;
    const bool may_cut = delta < 0 && !g_adapter_written.load();
    if (may_cut && g_wait_cut.load()) op.sem_flg |= IPC_NOWAIT;
    // The handlers of a command line do not restart calls: a signal ends a
    // wait with EINTR. It asks the process to stop, so the wait ends
    // without the lock, unless a change of this process is under way: that
    // one goes on to its end.
    int rc;
    do {
      rc = semop(sem_id, &op, 1);
    } while (rc != 0 && errno == EINTR && !may_cut);
    if (rc == 0) return 0;
    err = errno;
    if (may_cut && (err == EINTR || (err == EAGAIN && g_wait_cut.load()))) {
      g_wait_cut = true;
      err = EINTR;
    }
  }
  if (zv_debug & ZV_DEBUG_LEVEL_2) zv::fcdrv::dbg_lock_warning(func_name, warning, static_cast<std::uint64_t>(err));
  errno = err;
  return -1;
}

}  // namespace

int zvfcapi_sem_get(key_t db_semkey) {
  // Made and set free in one step for every other process; a set whose
  // maker died before setting it free is made again rather than waited on.
  const unsigned short free_value[1] = {1};
  return zv::sem_open_initialised(zv::ipc_key(db_semkey), 1, kSemPerm, free_value);
}

void zvfcapi_sem_del(int sem_id) { semctl(sem_id, 0, IPC_RMID); }

int zvfcapi_sem_wait(int sem_id) {
  return sem_op(sem_id, -1, "zvfcapi_sem_wait", ": WARNING - semaphore wait operation failed. errno=");
}

int zvfcapi_sem_signal(int sem_id) {
  return sem_op(sem_id, 1, "zvfcapi_sem_signal", ": WARNING - semaphore signal operation failed. errno=");
}

void zvfcapi_note_adapter_written() { g_adapter_written.store(true); }

bool zvfcapi_wait_was_cut() { return g_wait_cut.load(); }

void zvfcapi_forget_cut_wait() { g_wait_cut = false; }
