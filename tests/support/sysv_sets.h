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

}  // namespace zvtest
