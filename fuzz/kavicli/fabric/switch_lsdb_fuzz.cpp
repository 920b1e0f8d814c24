// The domain check's walk over link-state records as the switch library
// hands them: any bytes laid out as records, the first eight bytes naming
// the switch itself and the ninth the domain sought.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fabric/switch_ops_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::uint8_t own[8];
  std::memcpy(own, data, 8);
  const std::uint8_t domain = data[8];
  const std::size_t count = (size - 9) / sizeof(ZSW_LSDB_RECORD_T);
  std::vector<ZSW_LSDB_RECORD_T> records(count);
  if (count > 0) std::memcpy(records.data(), data + 9, count * sizeof(ZSW_LSDB_RECORD_T));
  for (auto& r : records) r.Links = nullptr;
  const int at = zvfabric::find_duplicate_domain(records.data(), static_cast<int>(count), own, domain);
  if (at >= static_cast<int>(count)) std::abort();
  if (at >= 0 && (records[static_cast<std::size_t>(at)].DomainID != domain ||
                  std::memcmp(records[static_cast<std::size_t>(at)].SwitchName, own, 8) == 0))
    std::abort();
  return 0;
}
