#pragma once
// The update of the 0x8001 converged adapters from one multi-image file:
// the file's components for the adapter's card type, written region by
// region in a fixed order, then the new versions in the Fibre Channel and
// NIC VPDs of both functions.
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "optrom/components.h"
#include "optrom/multiboot_versions.h"

extern "C" {

inline constexpr int kCnaSequenceLength = 6;

// The whole update; a command-line status (0 also when only the VPD step
// failed).
int CNAOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
// NIC boot code, MPI configuration, EDC, MPI firmware, FCoE boot code, FCoE
// firmware.
void InitCNAFlashUpdateSequence(std::uint32_t* sequence);

// The components of the card type copied to their file offsets in
// writeImage, then the table; the count combined, or the failing
// component's status (235 to 239, 234). Both buffers hold size bytes; the
// stamp clears the file table's sum field.
int CombineImageComponentsInBuffer(std::uint8_t* writeImage, std::uint8_t* fileImage, std::uint32_t size,
                                   int count, int cardType, sHbaIdentifiers ids);
// One component by its type: 0, or its status.
int CombineImage(std::uint8_t* writeImage, const ILT_Region_t* region, const std::uint8_t* fileImage,
                 std::uint32_t size, sHbaIdentifiers ids);
// Copy a component: 1, or 0 when it does not lie inside the image.
int UpdateFirmware(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                   const ILT_Region_t* region);
int UpdateMPIConfigParams(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                          const ILT_Region_t* region);
// Copy boot code and check the table locator after it (the FCoE chain's
// PCI headers rewritten for the adapter first): 1 or 0.
int UpdateNICBootCode(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                      const ILT_Region_t* region);
int UpdateFCoEBootCode(std::uint8_t* writeImage, const std::uint8_t* fileImage, std::uint32_t size,
                       const ILT_Region_t* region, const sHbaIdentifiers* ids, std::uint16_t pciDeviceId);

// One region write; 8 when the pending request does not allow the region.
int EthernetUpdateOptionRom(SDMDevice* device, std::uint8_t* image, std::uint32_t region, std::uint32_t size,
                            std::uint16_t disableReset);
int FCUpdateOptionRom(SDMDevice* device, std::uint8_t* image, std::uint32_t region, std::uint32_t size,
                      std::uint16_t disableReset);

// The versions written into one VPD; save (size bytes) receives the updated
// VPD. 0, 8, 36/26 wrong region, 115, 166 blank, 161 damaged, or the
// keyword or write failure.
int UpdateFCVpdRegion(SDMDevice* device, const MultibootVersions* versions, std::uint32_t region, std::uint32_t size,
                      std::uint8_t* save, std::uint16_t disableReset);
int UpdateNicVpdRegion(SDMDevice* device, const std::uint8_t* image, std::uint32_t imageSize, std::uint32_t region,
                       std::uint32_t size, std::uint8_t* save, std::uint16_t disableReset);
// Both VPDs of a kind, a blank or damaged one repaired from its twin.
int UpdateAndRestoreFCVpds(SDMDevice* device, const MultibootVersions* versions, std::uint32_t size,
                           std::uint16_t disableReset);
int UpdateAndRestoreNicVpds(SDMDevice* device, const std::uint8_t* image, std::uint32_t imageSize,
                            std::uint32_t size, std::uint16_t disableReset);

// The flash layout table found through the NIC boot code at 0x200000:
// 0 with *table (4096 bytes, core-allocated, the caller frees it), or 1,
// 11 to 13, 21, 22.
int CreateFlashLayout(std::int32_t handle, std::uint32_t reserved, std::uint8_t** table);

}  // extern "C"
