#pragma once
// The combine loop of the converged update buffers: every entry of the
// adapter's card type and chip revision, in file order (the last entry is
// the table itself), then the stamped table.
#include <cstdint>

#include "core/logmessage.h"
#include "optrom/cardtype.h"
#include "optrom/components.h"
#include "optrom/ilt.h"

namespace zv::multiboot {

using CombineEntry = int (*)(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                             std::uint32_t size, sHbaIdentifiers subSystemInfo);

// The count combined, or the first failing entry's result (logged under
// who). Nothing is done without both buffers.
inline int combine_entries(const char* who, CombineEntry combine, std::uint8_t* updateBuffer, std::uint8_t* buffer,
                           std::uint32_t size, int cardType, const sHbaIdentifiers& subSystemInfo,
                           std::uint32_t chipRevision) {
  if (updateBuffer == nullptr || buffer == nullptr) return 0;
  const int entries = ILT_Header_GetNumOfRegionEntries(buffer, size);
  int combined = 0;
  for (int i = 0; i + 1 < entries; ++i) {
    const ILT_Region_t* region = ILT_Region_GetRegionByIndex(buffer, size, i);
    if (region == nullptr || !CardTypeComapre(region->swapModeCardType, static_cast<std::uint32_t>(cardType))) continue;
    if (HwRevComapre(chipRevision, region->chipRevision) == 0) continue;
    if (const int rc = combine(updateBuffer, region, buffer, size, subSystemInfo); rc != 0) {
      TCLILogMessage(100, "%s: entry %d (0x%x) failed with %d", who, i, region->regionType, rc);
      return rc;
    }
    ++combined;
  }
  UdpateTimeStamp(updateBuffer, size, buffer, size);
  return combined;
}

}  // namespace zv::multiboot
