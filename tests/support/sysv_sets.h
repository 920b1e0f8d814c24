#pragma once
// The System V sets the libraries leave for the next process: their keys and
// their removal at the end of a run, so a run leaves nothing behind.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "zv/ipc.h"

namespace zvtest {

// The key of a named mutex: the CRC-32 of its name, as the libraries make it.
inline key_t crc_key(const std::string& text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<key_t>(~crc);
}

// Removes the semaphore sets of these keys (moved by the run's offset).
inline void remove_semaphores(std::initializer_list<key_t> keys) {
  for (key_t key : keys) {
    const int id = semget(zv::ipc_key(key), 0, 0);
    if (id >= 0) semctl(id, 0, IPC_RMID);
  }
}

// The Fibre Channel library's host-wide sets (device database, flash access,
// debug log) and the main library's adapter write locks go once, when the
// process that asked ends normally. The library
// takes the flash and debug sets' ids once per process and keeps them, so a
// set removed while the process runs fails every later flash read of it, in
// whichever suite comes next. Asked before the library first loads in the
// process, the library's own exit work (registered later) runs first, with
// its sets still there. A child forked from the process that ends through
// exit leaves them to it.
void remove_fc_semaphores_at_exit();

}  // namespace zvtest
