#pragma once
// The Dorrit boards' update from one multi-region file: the combiner, the
// offline update of the primary image set, and the online update of the
// set that is not running, inside a flash-update session.
#include <cstdint>

#include "optrom/components.h"

struct SDMDevice;

extern "C" {

// Every entry of the card type and chip revision combined into
// updateBuffer, then the stamped table: the count combined, or the first
// failing entry's result (225 firmware, 229 boot code). Both buffers hold
// size bytes; totalImages is not used.
int CombineDorritImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                         int totalImages, int cardType, sHbaIdentifiers subSystemInfo,
                                         std::uint32_t chipRevision);
// One entry by its type: 0 (also for a type not combined) or its failure.
int CombineDorritImage(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                       std::uint32_t size, sHbaIdentifiers subSystemInfo);

// 0 updated; 201 updated, a reboot makes it effective; otherwise the failure.
int DorritFlashUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset);
// As DorritFlashUpdate, plus 523/524 activation refused/failed, 525 a
// session already open, 11 NVRAM and PCI IDs differ, 1203 no capability.
int DorritOnlineFlashUpdate(SDMDevice* device, const char* path, std::uint16_t ForceDisableReset);

}  // extern "C"

namespace zv::multiboot {

// Which set an update writes and the generations it gives, from the two
// image-status masks (1 active, 0 inactive, 2 unread or invalid) and
// generations.
struct StatusPlan {
  bool rewrite = false;    // offline: whether the status regions are rewritten
  std::uint32_t set = 1;   // online: the set written
  std::uint16_t primary = 0;
  std::uint16_t secondary = 0;
};
StatusPlan offline_status_plan(std::uint8_t primaryMask, std::uint8_t secondaryMask, std::uint16_t primary,
                               std::uint16_t secondary);
StatusPlan online_status_plan(std::uint8_t primaryMask, std::uint8_t secondaryMask, std::uint16_t primary,
                              std::uint16_t secondary);

}  // namespace zv::multiboot
