#pragma once
// What the fuzz programs that drive the iSCSI library through its driver
// share: port 0 opened on a fake driver behind the device-node seam, and the
// access mutex over a private semaphore set removed at exit.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstdlib>

#include "osd.h"
#include "zv/devnode.h"

namespace iscsi_fuzz {

inline std::int32_t g_fake_port_sem = -1;

inline void open_fake_port(const zv_devnode_backend& backend) {
  setenv("ZV_SLEEP_SCALE", "0", 1);
  zv::set_devnode_backend(&backend);
  globalDevice[0].handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", 0);
  if (globalDevice[0].handle <= 0) std::abort();
  g_fake_port_sem = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
  if (g_fake_port_sem < 0) std::abort();
  g_AccessMutexHandle = InitiSDMAccessMutex(g_fake_port_sem);
  std::atexit([] { semctl(g_fake_port_sem, 0, IPC_RMID); });
}

}  // namespace iscsi_fuzz
