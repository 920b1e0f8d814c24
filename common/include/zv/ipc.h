#pragma once
#include <sys/types.h>

namespace zv {

// Every System V IPC key the system uses goes through here, so tests can move
// the whole system's keys with $ZV_IPC_KEY_OFFSET (decimal or 0x-hex).
key_t ipc_key(key_t base);

}  // namespace zv
