#include "load/zv_api.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstdint>

#include "zv/clock.h"
#include "zv/ipc.h"
#include "debug/zv_dbg.h"

int api_dbupdate_sem_id = -1;
int api_flash_sem_id = -1;
int api_dbg_sem_id = -1;

namespace {

constexpr int kSemPerm = 0644;
// A process that finds the set waits this long, at most, for the process
// that created it to set it free.
constexpr int kInitPolls = 100;
constexpr std::uint64_t kInitPollMs = 10;

union semun {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

// The creator's first operation stamps sem_otime; until then the set holds
// 0 and must not be taken or set free by anyone else.
int await_initialised(int id) {
  for (int i = 0; i < kInitPolls; ++i) {
    semid_ds ds{};
    semun arg{};
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return -1;
    if (ds.sem_otime != 0) return id;
    zv::sleep_ms(kInitPollMs);
  }
  return -1;
}

int sem_op(int sem_id, short delta, const char* func_name, const char* warning) {
  int err = EINVAL;
  if (sem_id >= 0) {
    sembuf op{};
    op.sem_num = 0;
    op.sem_op = delta;
    op.sem_flg = SEM_UNDO;
    // A signal handler that does not restart calls ends a wait with EINTR:
    // the lock is not had yet, so the wait goes on and the caller's own
    // check of a termination request acts once it has it.
    int rc;
    do {
      rc = semop(sem_id, &op, 1);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    err = errno;
  }
  if (zv_debug & ZV_DEBUG_LEVEL_2) zv::fcdrv::dbg_lock_warning(func_name, warning, static_cast<std::uint64_t>(err));
  errno = err;
  return -1;
}

}  // namespace

int zvfcapi_sem_get(key_t db_semkey) {
  const key_t key = zv::ipc_key(db_semkey);
  // Two rounds: a creator that loses the race to another finds its set in
  // the second.
  for (int round = 0; round < 2; ++round) {
    int id = semget(key, 1, kSemPerm);
    if (id != -1) return await_initialised(id);
    id = semget(key, 1, kSemPerm | IPC_CREAT | IPC_EXCL);
    if (id == -1) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Only the creator sets it free, without undo so it stays free after
    // this process ends.
    sembuf op{};
    op.sem_num = 0;
    op.sem_op = 1;
    op.sem_flg = 0;
    if (semop(id, &op, 1) != 0) {
      zvfcapi_sem_del(id);
      return -1;
    }
    return id;
  }
  return -1;
}

void zvfcapi_sem_del(int sem_id) { semctl(sem_id, 0, IPC_RMID); }

int zvfcapi_sem_wait(int sem_id) {
  return sem_op(sem_id, -1, "zvfcapi_sem_wait", ": WARNING - semaphore wait operation failed. errno=");
}

int zvfcapi_sem_signal(int sem_id) {
  return sem_op(sem_id, 1, "zvfcapi_sem_signal", ": WARNING - semaphore signal operation failed. errno=");
}
