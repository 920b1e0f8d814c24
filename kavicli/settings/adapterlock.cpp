#include "settings/adapterlock.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

#include "cli/interruption.h"
#include "core/logmessage.h"
#include "fcmodel/list/adapterstatus.h"
#include "zv/interrupt.h"
#include "zv/ipc.h"

namespace zvsettings {
namespace {

// Only the owner's user may touch the set.
constexpr int kMode = 0600;

// How many times this thread holds each slot now.
thread_local int t_depth[kAdapterLockSlots] = {};
// The set the thread's outermost hold of each slot went to.
thread_local int t_set[kAdapterLockSlots] = {};

int slot_of(SDMDevice* device) {
  char serial[64] = "";
  GetAdapterSerialNo(device, serial);
  // Serial numbers name one adapter without regard to case.
  std::uint32_t hash = 2166136261u;
  for (const char* c = serial; *c != '\0'; ++c) {
    hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*c)));
    hash *= 16777619u;
  }
  return static_cast<int>(hash % kAdapterLockSlots);
}

int open_set() {
  unsigned short free[kAdapterLockSlots];
  for (unsigned short& v : free) v = 1;
  return zv::sem_open_initialised(zv::ipc_key(kAdapterLockKey), kAdapterLockSlots, kMode, free);
}

int change(int set, int slot, short delta) {
  sembuf op{};
  op.sem_num = static_cast<unsigned short>(slot);
  op.sem_op = delta;
  // Undone by the kernel when the process ends: a writer that dies holding
  // the lock gives it back.
  op.sem_flg = SEM_UNDO;
  return semop(set, &op, 1);
}

// The set taken, or -1.
int take(int slot) {
  for (int round = 0; round < 2; ++round) {
    const int set = open_set();
    if (set < 0) return -1;
    for (;;) {
      if (change(set, slot, -1) == 0) return set;
      if (errno != EINTR) break;
      // Asked to end while waiting: the write is not started. A command
      // that has changed nothing ends here by the signal, before a failure
      // of what it only waited for is reported.
      if (zv::interrupt_pending() != 0) {
        zvcli::honour_unless_changed();
        return -1;
      }
    }
    // A set removed while we looked it up is made again, once.
    if (errno != EIDRM && errno != EINVAL) return -1;
  }
  return -1;
}

}  // namespace

AdapterLock::AdapterLock(SDMDevice* device) {
  if (device == nullptr) return;
  const int slot = slot_of(device);
  if (t_depth[slot] == 0) {
    const int set = take(slot);
    if (set < 0) {
      TCLILogMessage(100, "AdapterLock: the adapter's write lock could not be had (errno %d)", errno);
      return;
    }
    t_set[slot] = set;
  }
  ++t_depth[slot];
  slot_ = slot;
}

AdapterLock::~AdapterLock() {
  if (slot_ < 0 || --t_depth[slot_] > 0) return;
  change(t_set[slot_], slot_, 1);
}

}  // namespace zvsettings
