#pragma once
// The System V sets the main library and the libraries it loads leave for
// the next process (the access mutexes, the Fibre Channel library's locks):
// a test program removes them at its end, so the run leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/sem.h>

#include <cstdint>
#include <string>

#include "zv/ipc.h"

namespace uapitest {

inline key_t crc_key(const std::string& text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<key_t>(~crc);
}

class RemoveSemaphores : public ::testing::Environment {
 public:
  void TearDown() override {
    for (key_t key : {crc_key("ZUAPIMutexKey"), crc_key("NPARMutexKey"), static_cast<key_t>(0x33D),
                      static_cast<key_t>(0x3D4), static_cast<key_t>(0x333)}) {
      const int id = semget(zv::ipc_key(key), 0, 0);
      if (id >= 0) semctl(id, 0, IPC_RMID);
    }
  }
};

}  // namespace uapitest
