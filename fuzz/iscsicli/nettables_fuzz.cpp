// The network-table printers over device records of any content: the first
// byte picks the table, the rest are its records, in a block of exactly
// their size so a read past the last record is seen. The port has no
// address control blocks, so no device is asked for its boot time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diag/nettables/nettables.h"
#include "fuzz_support.h"
#include "port_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tcixfuzz::capture_console();
  static hbaIFW_t ifw{};
  static hbaEntry_t port{};
  port.IFW = &ifw;
  HBA_hbaTable[0] = &port;
  const std::size_t sizes[] = {kArpRecord, kNeighborRecord, kDestinationRecord, kRouterRecord, kPrefixRecord};
  const int kind = data[0] % 5;
  const std::size_t record = sizes[kind];
  const std::size_t n = (size - 1) / record > 600 ? 600 : (size - 1) / record;
  std::vector<std::uint8_t> records(data + 1, data + 1 + n * record);
  const int count = static_cast<int>(n);
  int shown = 0;
  switch (kind) {
    case 0:
      if (displayArpTableForUsers(records.data(), count, &shown) != count || shown != count) __builtin_trap();
      break;
    case 1: displayNeighborCacheForUsers(0, records.data(), count, 0); break;
    case 2: displayDestinationCacheForUsers(0, records.data(), count, 0); break;
    case 3: displayDefaultRouterListForUsers(0, records.data(), count, 0); break;
    default: displayLocalPrefixListForUsers(0, records.data(), count, 0); break;
  }
  // Every address text fits its 40 bytes.
  for (std::size_t i = 0; i + 16 <= records.size(); i += record) {
    char text[48];
    std::memset(text, 0x7f, sizeof text);
    formatIPv6IP(records.data() + i, text);
    if (strnlen(text, sizeof text) >= 40) __builtin_trap();
  }
  HBA_hbaTable[0] = nullptr;
  return 0;
}
