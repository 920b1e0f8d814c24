// A SendTargets answer as any bytes: a reported count and room ahead of the
// records. What is kept never passes the room or the records there are,
// every kept name ends inside its field, the logged-in marks agree with the
// active count, and a new session ID differs from its start only in the top
// bits of byte 3. The rest of the input is a typed choice.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/disco_ops.h"
#include "fuzz_support.h"
#include "targets/tgt_ops.h"

namespace {

constexpr std::size_t kRecord = sizeof(DISCTARGETISCSI);
constexpr std::size_t kHead = 8;
constexpr std::uint32_t kRoomLimit = 64;

std::uint32_t word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  if (size < kHead) return 0;
  const std::uint32_t reported = word(data);
  const std::uint32_t room = word(data + 4) % kRoomLimit;
  const std::size_t available = (size - kHead) / kRecord;
  std::vector<DISCTARGETISCSI> records(available);
  if (available > 0) std::memcpy(records.data(), data + kHead, available * kRecord);

  std::uint32_t kept = tcix::disco_kept(reported, room);
  if (kept > room || kept > reported) __builtin_trap();
  if (kept > available) kept = static_cast<std::uint32_t>(available);

  hbaEntry_t port{};
  std::vector<HBATgtEntry_t> table(kTgtSlots);
  port.TgtTbl = table.data();
  // The first record is also a persistent target of the port.
  DEVICEENTRYISCSI entry{};
  if (available > 0) {
    std::memcpy(entry.EntryInfo.iSCSIName, records[0].iSCSIName, sizeof records[0].iSCSIName - 1);
    entry.EntryInfo.IPAddr = records[0].IPAddr;
    std::memcpy(entry.InitiatorSessID, records[0].InitiatorSessID, 6);
    entry.DeviceState = 3;
    table[2].dev = &entry;
  }
  discoTargetGroup_t* g = tcix::disco_group_of(&port, records.data(), kept, nullptr);
  if (g != nullptr) {
    tcix::disco_group_append(&port, g);
    int active = g->numTargets;
    for (int i = 0; i < g->numTargets; ++i) {
      const DISCTARGETISCSI& r = g->targets[i];
      if (std::memchr(r.iSCSIName, 0, sizeof r.iSCSIName) == nullptr) __builtin_trap();
      if ((r.flags & kDiscoRemoved) != 0) __builtin_trap();
      if ((r.flags & kDiscoLoggedIn) != 0) --active;
    }
    if (g->numActive != active || g->numTargets != static_cast<int>(kept)) __builtin_trap();
    if (tcix::disco_visible_count(&port) > g->numTargets) __builtin_trap();
    DISCTARGETISCSI copy = g->targets[0];
    const DISCTARGETISCSI before = copy;
    if (getNewISID(&port, &copy, 1) == 0) {
      for (int i = 0; i < 6; ++i)
        if (i != 3 && copy.InitiatorSessID[i] != before.InitiatorSessID[i]) __builtin_trap();
      if ((copy.InitiatorSessID[3] & 0x1F) != (before.InitiatorSessID[3] & 0x1F)) __builtin_trap();
      if (checkExistingISIDs(&port, &copy, 1) != 1) __builtin_trap();
    }
  }
  freeDiscoTargets(&port);
  table[2].dev = nullptr;

  const std::size_t used = kHead + available * kRecord;
  const std::string text(reinterpret_cast<const char*>(data + used), size - used);
  bool all = false;
  const int n = tcix::disco_choice(text.c_str(), &all);
  if (all && n != 0) __builtin_trap();
  if (n < -1) __builtin_trap();
  return 0;
}
