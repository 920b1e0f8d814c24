// The NIC layer's readers of what the converged library reports: the VPD
// text from any VPD record (any entry count, fields that fill their places),
// and the version texts and chip revision from any adapter record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/nic/nic_ops.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CNA_VPD_INFO vpd;
  std::memset(&vpd, 0, sizeof vpd);
  std::memcpy(&vpd, data, std::min(size, sizeof vpd));
  if (char* text = nic::FormatVpdText(vpd)) {
    const std::uint32_t entries = std::min<std::uint32_t>(vpd.NumEntries, 30);
    if (std::strlen(text) >= entries * 256u) __builtin_trap();
    CoreFree(text);
  }

  CNA_ADAPTER_PROPERTIES props{};
  std::memcpy(&props, data, std::min(size, sizeof props));
  ZUAPI_AdapterEntry entry{};
  nic::RefreshAdapterProps(&entry, &props);
  nic::SetChipRevision(&entry, size > 0 ? data[0] % 5 : 0, &props);
  return 0;
}
