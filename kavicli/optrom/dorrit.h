#pragma once
// The Dorrit boards keep two image sets and two image-status regions: the
// region orders of their updates, the twin of a region in the other set,
// the flash layout fetch, the secured-update test and the online
// activation with its retry while the adapter resets.
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;

extern "C" {

// Each fill writes at most count entries (a short array is cut, never
// overrun). The image-status, offline and secured fills clear count
// entries first; the VPD fill keeps what lies past its four.
void InitImageStatusFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t reserved,
                                        std::uint32_t imageSet);
void InitDorritVpdUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t reserved, std::uint32_t imageSet);
void InitDorritFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t reserved);
void InitDorritSecuredOnlineFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t reserved,
                                                std::uint32_t imageSet);

// The flash region holding region in imageSet (1 primary, anything else the
// secondary); stored through out too when it is not null.
std::uint32_t GetActualRegionToUpdate(std::uint32_t region, std::uint32_t* out, std::uint32_t imageSet);
// The file's table entry that carries region's data for imageSet.
std::uint32_t GetDorritFlashImageILTRegion(std::uint32_t region, std::uint32_t imageSet);

// The adapter's layout into a CoreZMalloc block handed back through layout
// (the caller frees it, also after 36), its NoOfRegions never more than the
// rows the block holds; the size of the first row of region through
// regionSize. 0 (also without a matching row), -1 no device, 36 layout query
// failed, 115 no memory.
int GetOptionRomRegionLayout(SDMDevice* device, SDM_OPT_ROM_LAYOUT** layout, std::uint32_t region,
                             std::uint32_t* regionSize);
// 1 when the layout of a chip above type 24 lists image-status region 0x95.
int isSecuredFlashUpdateSupported(SDMDevice* device);
// Up to 30 activation requests, 20 s apart while the adapter is busy or in
// an unknown state; the last device-management status.
SDMGT_STATUS AppActivateOnlineFlashUpdate(SDMDevice* device);

}  // extern "C"

namespace zv::optrom {

// The flash-update session calls of the Dorrit online update, so a test can
// stand a driver in front of them.
struct SdOnlineCalls {
  SDMGT_STATUS (*caps)(int device, std::uint16_t port, std::uint64_t* caps);
  SDMGT_STATUS (*start)(int device, std::uint16_t port, std::int32_t* token);
  SDMGT_STATUS (*attributes)(int device, std::uint16_t port, std::uint64_t attributes, std::uint32_t outage);
  SDMGT_STATUS (*end)(int device, std::uint16_t port, std::int32_t token);
  SDMGT_STATUS (*activate)(int device, std::uint16_t port);
};
const SdOnlineCalls& sd_online_calls();
// Null puts the library's own calls back; the table must outlive its use.
void set_sd_online_calls(const SdOnlineCalls* calls);

inline constexpr std::uint32_t kImageStatusPrimary = 0x95;
inline constexpr std::uint32_t kImageStatusSecondary = 0x96;

}  // namespace zv::optrom
