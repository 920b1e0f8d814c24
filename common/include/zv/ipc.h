#pragma once
#include <sys/types.h>

namespace zv {

// Every System V IPC key the system uses goes through here, so tests can move
// the whole system's keys with $ZV_IPC_KEY_OFFSET (decimal or 0x-hex).
key_t ipc_key(key_t base);

// Opens the semaphore set of key (already moved by ipc_key), making it with
// nsems semaphores set to values when there is none. Making and setting are
// one step for everyone else: the maker holds its signals off from the
// create to the first operation, and a process that finds the set waits for
// that operation (it stamps the set's operation time) before it uses it. A
// set that was made but never set up (its maker was killed in between) is
// removed and made again rather than waited on for ever. Returns the set's
// id or -1 with errno set.
int sem_open_initialised(key_t key, int nsems, int mode, const unsigned short* values);

}  // namespace zv
