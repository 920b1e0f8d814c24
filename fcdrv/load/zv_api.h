#pragma once
// Host-wide locks of the library: one System V semaphore each, value 1 when
// free, taken and given back with undo so a holder that dies releases it.
#include <sys/types.h>

// Built-in keys; zvfcapi_sem_get moves them through zv::ipc_key.
inline constexpr key_t db_semkey = 0x33D;     // device database, event queues, token files
inline constexpr key_t flash_semkey = 0x3D4;  // flash access
inline constexpr key_t dbg_semkey = 0x333;    // debug log

// -1 until the set has been obtained; never reset by an unload.
extern int api_dbupdate_sem_id;
extern int api_flash_sem_id;
extern int api_dbg_sem_id;

// The id of the set for the key, creating it free when it does not exist
// (or was left half made by a maker that died); -1 when it cannot be
// obtained.
int zvfcapi_sem_get(key_t db_semkey);
void zvfcapi_sem_del(int sem_id);
// 0, or -1 when the operation failed (not retried). A wait a signal cuts
// short fails with errno EINTR: the signal asks the process to stop. After
// that the process's waits take a free lock but no longer block, until
// zvfcapi_forget_cut_wait. Once the process has written an adapter through
// the library, waits go on through signals: the change under way is
// finished.
int zvfcapi_sem_wait(int sem_id);
int zvfcapi_sem_signal(int sem_id);
// Called before the library writes an adapter's flash, NVRAM or VPD.
void zvfcapi_note_adapter_written();
// Whether a signal has cut a wait of this process short since it was last
// forgotten (a new load starts afresh).
bool zvfcapi_wait_was_cut();
void zvfcapi_forget_cut_wait();

#define APIDB_LOCK() zvfcapi_sem_wait(api_dbupdate_sem_id)
#define APIDB_UNLOCK() zvfcapi_sem_signal(api_dbupdate_sem_id)
#define API_THREAD_LOCK() zvfcapi_sem_wait(api_dbupdate_sem_id)
#define API_THREAD_UNLOCK() zvfcapi_sem_signal(api_dbupdate_sem_id)
#define API_FLASH_LOCK() zvfcapi_sem_wait(api_flash_sem_id)
#define API_FLASH_UNLOCK() zvfcapi_sem_signal(api_flash_sem_id)
// The debug log runs unlocked when its lock was never obtained.
#define API_DBG_LOCK() ((api_dbg_sem_id != -1) ? zvfcapi_sem_wait(api_dbg_sem_id) : 0)
#define API_DBG_UNLOCK() ((api_dbg_sem_id != -1) ? zvfcapi_sem_signal(api_dbg_sem_id) : 0)
