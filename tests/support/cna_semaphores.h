#pragma once
// The converged library's access mutex and the Fibre Channel library's
// host-wide sets it loads outlive the process: a test program of the
// converged library removes them at its end, so a run leaves nothing behind.
#include <gtest/gtest.h>

#include "sysv_sets.h"

namespace zvtest {

class RemoveCnaSemaphores : public ::testing::Environment {
 public:
  void TearDown() override {
    remove_semaphores({crc_key("NPARMutexKey"), static_cast<key_t>(0x33D), static_cast<key_t>(0x3D4),
                       static_cast<key_t>(0x333)});
  }
};

}  // namespace zvtest
