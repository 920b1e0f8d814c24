// iSNS-discovered target records as the driver hands them over, merged into
// a port's target table by the duplicate and session-ID rules: the records
// fill whole 408-byte slots with whatever names and addresses they carry.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "targets/tgt_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  static hbaEntry_t port{};
  static HBATgtEntry_t table[kTgtSlots];
  static DEVICEENTRYISCSI entries[16];
  port.hbaModel = 0x8242;
  port.TgtTbl = table;
  HBA_hbaTable[0] = &port;
  std::memset(table, 0, sizeof table);
  std::memset(entries, 0, sizeof entries);
  const std::size_t n = size / sizeof(ISNSTARGETISCSI) < 16 ? size / sizeof(ISNSTARGETISCSI) : 16;
  for (std::size_t i = 0; i < n; ++i) {
    ISNSTARGETISCSI r;
    std::memcpy(&r, data + i * sizeof r, sizeof r);
    r.iSCSIName[sizeof r.iSCSIName - 1] = '\0';
    if (HBA_isnsCheckDup(&port, &r) == 2) continue;
    // Each record becomes an entry the way the merge makes one.
    DEVICEENTRYISCSI& d = entries[i];
    d.TargetID = static_cast<std::uint32_t>(2 + i);
    std::memcpy(d.EntryInfo.iSCSIName, r.iSCSIName, strnlen(r.iSCSIName, 224));
    d.EntryInfo.IPAddr = r.Portal[0].IPAddr;
    d.InitiatorSessID[3] = static_cast<std::uint8_t>(r.DiscoveryDomainID);
    table[2 + i].dev = &d;
    HBA_isnsTgtGetNewISID(&port, &d);
  }
  HBA_hbaTable[0] = nullptr;
  return 0;
}
