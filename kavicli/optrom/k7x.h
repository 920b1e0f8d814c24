#pragma once
// The K7X converged adapters' update from one multi-region file: the
// components of the adapter's card type combined into an update buffer
// (also the Birch form of the combine), the regions written in a fixed
// order, and the image version refreshed in the adapter's VPD. Every copier
// is bounded by the image size handed in with the buffers.
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "optrom/components.h"
#include "optrom/multiboot_versions.h"

extern "C" {

inline constexpr int kK7XSequenceLength = 8;
inline constexpr int kBirchSequenceLength = 13;

// ---- Combine -------------------------------------------------------------
// Every entry of the card type copied to its offset in updateBuffer, then
// the stamped table at its start: the count combined, or the first failing
// entry's status (233, 235, 236, 239). Both buffers hold size bytes.
int CombineK7XImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                      int totalImages, int cardType, sHbaIdentifiers subSystemInfo);
// The Birch form also leaves out entries of another chip revision.
int CombineBirchImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                        int totalImages, int cardType, sHbaIdentifiers subSystemInfo,
                                        std::uint32_t chipRevision);
// One entry: 0 (also for a type not combined), or its failure status.
int CombineK7XImage(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                    std::uint32_t size, sHbaIdentifiers subSystemInfo);
int CombineBirchImage(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                      std::uint32_t size, sHbaIdentifiers subSystemInfo);

// Copiers: 1, or 0 when the component does not lie inside the image or its
// fix-up fails.
int UpdateCNAFirmware(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                      const ILT_Region_t* region);
int UpdateCNACRBInitRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                           const ILT_Region_t* region);
int UpdateCNAPegTuneRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                           const ILT_Region_t* region);
int UpdateCNABootLoaderRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                              const ILT_Region_t* region);
int UpdateK7XBoardConfigRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                               const ILT_Region_t* region);
int UpdateK7XNICPartition(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                          const ILT_Region_t* region);
// Boot code; the K7X forms also need a valid table locator after the chain.
int UpdateK7XNICBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                         const ILT_Region_t* region);
int UpdateCNANICBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                         const ILT_Region_t* region, sHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int UpdateK7XFCoEBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                          const ILT_Region_t* region, sHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int UpdateCNAFCoEBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                          const ILT_Region_t* region, sHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int UpdateK7XiSCSIBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                           const ILT_Region_t* region, sHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int UpdateCNAiSCSIBootCode(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                           const ILT_Region_t* region, sHbaIdentifiers subSystemInfo, std::uint16_t deviceID);

// The flash layout table found through the boot code of PCI function 0:
// 0 with *pLayout (4096 bytes, core-allocated, the caller frees it), or 1,
// 11, 12, 21, 13, 22 (also 13 when the table itself cannot be read).
int CreateK7XFlashLayout(std::int32_t deviceHandle, std::uint16_t reserved, std::uint8_t** pLayout);

// The last VPD update status of the converged flows.
int UpdateVpdRetCode(int code);
int GetVpdUpdateRetCode(void);

// ---- VPD versions ----------------------------------------------------------
// The image version (and, on the older chip families, the boot and firmware
// versions) into the VPD of iRegionNo, written back whole; the written VPD
// into pReturnVpdForRestore when given. 0, 8, 36, 115, 161, 166, 168, or
// the keyword or write status.
int UpdateK7XVpdRegion(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iRegionNo,
                       std::uint32_t iVpdSize, std::uint8_t* pReturnVpdForRestore, std::uint16_t ForceDisableReset);
int UpdateAndRestoreK7XVPD(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iVpdSize,
                           std::uint16_t ForceDisableReset);
// A blank VPD counts as done.
int UpdateAndRestoreBirchFcVPD(SDMDevice* pDevice, const MultibootVersions* pVersions, std::uint32_t iVpdSize,
                               std::uint32_t iRegionNo, std::uint16_t ForceDisableReset);
// 0 when the region holds a VPD with both tags; 8, 36, 115, 161, 166.
int CheckForValidVpdRegion(SDMDevice* pDevice, std::uint32_t iRegionNo, std::uint32_t iVpdSize);

// ---- The K7X update ------------------------------------------------------
int CNAK7ORevA0ptionROMRegionUpdate(SDMDevice* pDevice, const char* path, std::uint16_t ForceDisableReset);
int InitK7XFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t chipRevision);
int InitBirchPFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t unused);
// One region write: the device-management status (0x20000100 as 0), 19 when
// the region is not taken (8 for the Ethernet writer).
int FCUpdateK7XOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                         std::uint16_t ForceDisableReset);
int EthernetUpdateK7XOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                               std::uint16_t ForceDisableReset);
int FCUpdateBirchOptionRom(SDMDevice* pDevice, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size);
int DisplayCNAK7XFlashComponentVersions(const MultibootVersions* versions);

}  // extern "C"

namespace zv::optrom {

// The combine loop of every converged family: each entry of the card type
// (and, when chipRevision is given, of the adapter's chip revision) in file
// order through combine, then the stamped table copied to the update
// buffer's start. The count combined, the first failing entry's result, or
// kTableNotCopied, which no count equals.
inline constexpr int kTableNotCopied = -1;
using CombineEntry = int (*)(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                             std::uint32_t size, sHbaIdentifiers subSystemInfo);
int combine_entries(const char* who, CombineEntry combine, std::uint8_t* updateBuffer, std::uint8_t* buffer,
                    std::uint32_t size, int cardType, const sHbaIdentifiers& ids, const std::uint32_t* chipRevision);

}  // namespace zv::optrom
