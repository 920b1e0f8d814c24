#pragma once
// The unified API's access mutex: a System V semaphore set named by the
// CRC-32 of a key text, recursive for the holding thread. Semaphore 0 is the
// lock (1 free), semaphore 1 counts down from 1000 with the nesting depth;
// every operation carries SEM_UNDO so the kernel releases a dead holder.
#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

extern "C" {

typedef struct LOCK_INFO {
  std::int32_t mutexId;
  std::int32_t systemLockFlag;  // 1 while a thread of this process holds it
  pthread_t systemLock;         // the holding thread; -1 after a full release
} LOCK_INFO;

extern LOCK_INFO* gLockInfo;
extern int gLockCount;
extern const char gsZUAPIMutexKey[];
extern std::uint32_t zuapi_crc_table[256];
extern int zuapi_crc_table_computed;

int zuapi_CreateAccessMutex(const char* keyText, int length);
int zuapi_CreateAccessMutex2(key_t key);
int zuapi_InitccessMutex(int id);
int zuapi_LockAccessMutex(int id, unsigned int timeout);
int zuapi_UnlockAccessMutex(int id);
int zuapi_DestroyAccessMutex(int id);
void zuapi_freeAccessMutexMemory(void);
LOCK_INFO* zuapi_getLockInfo(int id);
std::uint32_t zuapi_crc(const unsigned char* data, int length);
std::uint32_t zuapi_update_crc(std::uint32_t crc, const unsigned char* data, int length);
void zuapi_make_crc_table(void);

int zuapi_cnaLockAccessMutex(int id, unsigned int timeout);
int zuapi_cnaUnlockAccessMutex(int id);
int zuapi_cnaDestroyAccessMutex(int id);

}  // extern "C"
