#pragma once
// Which of a Dorrit board's two image sets runs, whether the board offers
// the online update, the repair of a board's boot code in place and the
// version of its flash layout table.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Region 0x95 or 0x96: 0 when its header reads valid, then *mask := 1 and
// *generation := its generation only when that set is active (nothing
// written for an inactive set); -1 unreadable or invalid; 8 no device; 36
// another region.
int GetAdapterFlashActiveRegionInfo(SDMDevice* device, std::uint32_t region, std::uint8_t* mask,
                                    std::uint16_t* generation);
// The FC firmware region of the set the board runs: 1 when the primary
// header reads valid and active, 2 when it reads valid and inactive or, the
// primary unreadable, the secondary reads valid and active. 0 with *region
// set; 36 when the running set cannot be told (nothing may then be written:
// a write to the other set would change nothing the board runs); 8 no
// device.
int GetAdapterRunningFirmwareRegion(SDMDevice* device, std::uint32_t* region);
// Prints which set is active: the last query's result, -1 when nothing
// could be told or without a device.
int DisplayAdapterCurrentFlashStatusRegionInfo(SDMDevice* device);
// 0 when the library offers exactly one update capability (2, 4 or 8),
// else 1203; 8 without a device. caps: the value, low word first.
int CheckFlashUpdateCapabilities(SDMDevice* device, std::uint32_t* caps);
// The running set's boot code rewritten for the board's own IDs: 0; 286
// virtual port; 115 no memory; the size or read status; the header rewrite's
// failure; 34 defaults not kept or the write failed.
int FixAdapterOptionRomBootCode(SDMDevice* device);
// Every board once: 0, the last failing repair's result, 8 no adapter.
int FixAllAdaptersOptionRomBootCode(void);
// The version of the board's flash layout table (region 28), 0 unreadable.
std::uint16_t GetAdapterFlashLayoutVersion(SDMDevice* device);

}  // extern "C"
