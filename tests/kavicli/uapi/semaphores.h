#pragma once
// The System V sets the main library and the libraries it loads leave for
// the next process (the access mutexes, the Fibre Channel library's locks):
// a test program removes them at its end, so the run leaves nothing behind.
#include <gtest/gtest.h>

#include "sysv_sets.h"

namespace uapitest {

class RemoveSemaphores : public ::testing::Environment {
 public:
  void TearDown() override {
    zvtest::remove_semaphores({zvtest::crc_key("ZUAPIMutexKey"), zvtest::crc_key("NPARMutexKey"),
                               static_cast<key_t>(0x33D), static_cast<key_t>(0x3D4), static_cast<key_t>(0x333)});
  }
};

}  // namespace uapitest
