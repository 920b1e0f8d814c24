#pragma once
// The write lock of one adapter, shared by every process of the host: held
// from the read of what the adapter keeps (a port's NVRAM, the board
// configuration region) to the write of the changed copy, so two writers
// never both start from the same old copy and one of them lose its change.
#include <sys/types.h>

struct SDMDevice;

namespace zvsettings {

// The semaphore set's built-in key (moved by zv::ipc_key) and its size. An
// adapter takes the semaphore its serial number falls on: two adapters may
// share one, an adapter never has two.
inline constexpr key_t kAdapterLockKey = 0x3DA;
inline constexpr int kAdapterLockSlots = 64;

class AdapterLock {
 public:
  // Waits for the lock of the port's adapter. A thread that holds it
  // already takes it again at once; it is given back with the outermost.
  explicit AdapterLock(SDMDevice* device);
  ~AdapterLock();
  AdapterLock(const AdapterLock&) = delete;
  AdapterLock& operator=(const AdapterLock&) = delete;

  // False when the lock could not be had (no set, or a signal asked the
  // command to end while it waited): nothing may be written then.
  bool held() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

}  // namespace zvsettings
