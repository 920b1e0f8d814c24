#pragma once
// The device library's access lock, the one the iSCSI command line holds
// from its fresh read of a port to its write: held by this thread while an
// instance lives, so no other writer of the port, in this process or
// another, comes between a write's read and the write. It nests with the
// device library's own calls. A lock that cannot be had is left: the calls
// under it then answer for themselves.
#include "osd.h"

namespace iscsi {

class PortAccess {
 public:
  PortAccess()
      : held_(g_AccessMutexHandle >= 0 &&
              LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) == SDMGT_NONE) {}
  ~PortAccess() {
    if (held_) UnlockiSDMAccessMutex(g_AccessMutexHandle);
  }
  bool held() const { return held_; }
  PortAccess(const PortAccess&) = delete;
  PortAccess& operator=(const PortAccess&) = delete;

 private:
  bool held_;
};

}  // namespace iscsi
