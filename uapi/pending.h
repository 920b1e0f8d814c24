#pragma once
// What the unified API uses of services whose own units come later. Each
// stand-in in pending.cpp gives its subsystem's "not supported" answer, except
// that a builder of a layer not built yet adds no entries and its event poll
// sees no change, so initialisation works for the layers that are built.
// TODO(pending): the owners of these services replace them with their own
// declarations and bodies.
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "uapi/zuapi_records.h"
// The NIC layer's hooks of the lifecycle.
#include "uapi/nic/nic_inventory.h"

extern "C" {

// The iSCSI layer of the inventory.
int BuildAdapterInfoForISCSI(ZUAPI_AdapterEntryList* list);
int iSCSI_CorePollForAEN(void);
int CheckiSCSIStructureSizes(void);
int iSCSIEnableLogging(void);
int ISCSI_Cleanup(void);

// The multiboot version readers of the option-ROM subsystem.
typedef struct EXISTING_FLASH_VERSIONS {
  std::uint8_t ExistingMultibootVersionMajor;
  std::uint8_t ExistingMultibootVersionMinor;
  std::uint8_t ExistingMultibootVersionSubMinor;
  std::uint8_t Reserved[61];
} EXISTING_FLASH_VERSIONS;
int RetrieveFirmwareMBImageVersionFromAdapter(SDMDevice* device, char* buffer, int size);
int GetExistingCNAFlashImageVersions(SDMDevice* device, EXISTING_FLASH_VERSIONS* versions);

// The engine's console output mode.
int SetDisplayMode(int mode);

}  // extern "C"
