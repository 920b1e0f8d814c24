#include "core/zuapiAccessMutex.h"

#include <cerrno>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/sem.h>

#include "core/logmessage2.h"
#include "zv/clock.h"
#include "zv/ipc.h"

namespace {

constexpr int kLock = 0;
constexpr int kCounter = 1;
constexpr int kFree = 1000;
// Only the owner's user may touch the set.
constexpr int kMode = 0600;

union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

int sem_set(int id, int sem, int value) {
  semun arg{};
  arg.val = value;
  return semctl(id, sem, SETVAL, arg);
}

int sem_change(int id, int sem, int delta, int flags) {
  sembuf op{};
  op.sem_num = static_cast<unsigned short>(sem);
  op.sem_op = static_cast<short>(delta);
  op.sem_flg = static_cast<short>(SEM_UNDO | flags);
  // A wait a signal handler cut short is not a failure: it goes on.
  int rc;
  do {
    rc = semop(id, &op, 1);
  } while (rc != 0 && errno == EINTR && (flags & IPC_NOWAIT) == 0);
  return rc;
}

LOCK_INFO* append_record(int id) {
  void* grown = std::realloc(gLockInfo, sizeof(LOCK_INFO) * static_cast<std::size_t>(gLockCount + 1));
  if (grown == nullptr) return nullptr;
  gLockInfo = static_cast<LOCK_INFO*>(grown);
  LOCK_INFO* rec = &gLockInfo[gLockCount++];
  rec->mutexId = id;
  rec->systemLockFlag = 0;
  rec->systemLock = pthread_t{};
  return rec;
}

void mark_released(LOCK_INFO* rec) {
  if (rec == nullptr) return;
  rec->systemLockFlag = 0;
  rec->systemLock = static_cast<pthread_t>(-1);
}

}  // namespace

extern "C" {

LOCK_INFO* gLockInfo = nullptr;
int gLockCount = 0;
const char gsZUAPIMutexKey[] = "ZUAPIMutexKey";
std::uint32_t zuapi_crc_table[256];
int zuapi_crc_table_computed = 0;

void zuapi_make_crc_table(void) {
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    zuapi_crc_table[n] = c;
  }
  zuapi_crc_table_computed = 1;
}

std::uint32_t zuapi_update_crc(std::uint32_t crc, const unsigned char* data, int length) {
  if (!zuapi_crc_table_computed) zuapi_make_crc_table();
  for (int i = 0; data != nullptr && i < length; ++i) crc = zuapi_crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::uint32_t zuapi_crc(const unsigned char* data, int length) {
  return zuapi_update_crc(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

int zuapi_InitccessMutex(int id) {
  int rc = sem_set(id, kLock, 1);
  if (rc < 0) return rc;
  rc = sem_set(id, kCounter, kFree);
  if (rc < 0) return rc;
  return id;
}

int zuapi_CreateAccessMutex2(key_t key) {
  // Made and set free in one step: a set made but never set up (its maker
  // stopped in between) would hold every later process at 0.
  static constexpr unsigned short kValues[2] = {1, kFree};
  int id = zv::sem_open_initialised(key, 2, kMode, kValues);
  // The kernel numbers the first set of an IPC namespace 0, which callers read
  // as "not created". Such a set is made again: the new one gets the next
  // sequence number of that slot, never 0.
  for (int tries = 0; id == 0 && tries < 4; ++tries) {
    semctl(id, 0, IPC_RMID);
    id = zv::sem_open_initialised(key, 2, kMode, kValues);
  }
  if (id == 0) semctl(id, 0, IPC_RMID);
  if (id <= 0) return -1;
  append_record(id);
  return id;
}

int zuapi_CreateAccessMutex(const char* keyText, int length) {
  if (keyText == nullptr || length < 0) return 0;
  std::uint32_t crc = zuapi_crc(reinterpret_cast<const unsigned char*>(keyText), length);
  int id = zuapi_CreateAccessMutex2(zv::ipc_key(static_cast<key_t>(crc)));
  return id < 0 ? 0 : id;
}

LOCK_INFO* zuapi_getLockInfo(int id) {
  for (int i = 0; i < gLockCount; ++i)
    if (gLockInfo[i].mutexId == id) return &gLockInfo[i];
  return nullptr;
}

int zuapi_LockAccessMutex(int id, unsigned int timeout) {
  LOCK_INFO* rec = zuapi_getLockInfo(id);
  pthread_t self = pthread_self();
  if (rec != nullptr && rec->systemLockFlag == 1 && pthread_equal(rec->systemLock, self)) {
    sem_change(id, kCounter, -1, 0);
    return 0;
  }
  bool taken = false;
  for (unsigned int tries = timeout / 10; tries > 0; --tries) {
    if (sem_change(id, kLock, -1, IPC_NOWAIT) == 0) {
      taken = true;
      break;
    }
    zv::sleep_ms(100);
  }
  if (!taken) return 1;
  // Without a record the holder could not be told apart and a nested lock
  // would wait for itself.
  if (rec == nullptr) rec = append_record(id);
  if (rec != nullptr) {
    rec->systemLockFlag = 1;
    rec->systemLock = self;
  }
  if (sem_set(id, kCounter, kFree) < 0 || sem_change(id, kCounter, -1, 0) < 0) {
    // Not reported as held, so it must not stay taken.
    sem_change(id, kLock, 1, 0);
    mark_released(rec);
    return 1;
  }
  return 0;
}

int zuapi_UnlockAccessMutex(int id) {
  int depth = semctl(id, kCounter, GETVAL);
  // No level held (or the set is gone): releasing would raise the lock above 1.
  if (depth < 0 || depth == kFree) return 1;
  sem_change(id, kCounter, 1, 0);
  if (depth != kFree - 1) return 0;
  int rc = sem_change(id, kLock, 1, 0);
  mark_released(zuapi_getLockInfo(id));
  return rc != 0 ? 1 : 0;
}

int zuapi_DestroyAccessMutex(int id) { return semctl(id, 0, IPC_RMID) < 0 ? 1 : 0; }

void zuapi_freeAccessMutexMemory(void) {
  std::free(gLockInfo);
  gLockInfo = nullptr;
  gLockCount = 0;
}

int zuapi_cnaLockAccessMutex(int id, unsigned int timeout) {
  ProfilerEnterFunction("zuapi_cnaLockAccessMutex");
  int rc = zuapi_LockAccessMutex(id, timeout);
  ProfilerExitFunction("zuapi_cnaLockAccessMutex");
  return rc;
}

int zuapi_cnaUnlockAccessMutex(int id) {
  ProfilerEnterFunction("zuapi_cnaUnlockAccessMutex");
  int rc = zuapi_UnlockAccessMutex(id);
  ProfilerExitFunction("zuapi_cnaUnlockAccessMutex");
  return rc;
}

int zuapi_cnaDestroyAccessMutex(int id) {
  ProfilerEnterFunction("zuapi_cnaDestroyAccessMutex");
  int rc = zuapi_DestroyAccessMutex(id);
  ProfilerExitFunction("zuapi_cnaDestroyAccessMutex");
  return rc;
}

}  // extern "C"
