#pragma once
// Ports that share one adapter: grouping by adapter serial number, a port's
// position on its adapter or among like OEM boards, the boot-chip layout of
// OEM boards, the update-option code every flash-writing command asks for,
// and version copies between the ports of one adapter.
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;

// Update-option codes of CheckPortUpdateOption and
// CheckAdapterFlashUpdateStatus.
inline constexpr int kUpdateFirstOfFirstPair = 1;
inline constexpr int kUpdateSecondOfFirstPair = 2;
inline constexpr int kUpdateFirstOfLaterPair = 3;
inline constexpr int kUpdateSecondOfLaterPair = 4;
inline constexpr int kUpdateRefusedIa64 = 5;
inline constexpr int kUpdateRefused = 6;
inline constexpr int kUpdateRefusedFcoe = 7;

extern "C" {

int GetPortIndex(const SDMDevice* device);
int GetNumberOfPortsOnThisHBA(SDMDevice* device);
int QueryHBAType(SDMDevice* device);
SDMDevice* FindAdapterPortMultiPortHBA(SDMDevice* device);
int GetAdapterPciPhysicalPortNumber(SDMDevice* device);
int GetPortIndexOEM(SDMDevice* device);
int GetNumberOfPortsOEMHBA(SDMDevice* device);
// Boot-chip layout 0 to 3; 8 for no device.
int hasSingleBIOSChip(SDMDevice* device);
// 12 for the boards whose boot chip serves two ports; 8 for no device.
int isSingleBIOSChipOEM(SDMDevice* device);
int CheckPortUpdateOption(SDMDevice* device, int option);
int CheckAdapterFlashUpdateStatus(SDMDevice* device, int option);
int UpdateHBAVersionForOEM(SDMDevice* device);
int UpdateOtherPortDeviceNodeProperty(SDMDevice* device, const DEVICENODEPROPERTY* property);
SDMDevice* FindSDMDeviceInSDMDeviceList(std::uint32_t instance);
int DeleteSDMDeviceFromSDMDeviceList(SDMDevice* device);

}  // extern "C"
