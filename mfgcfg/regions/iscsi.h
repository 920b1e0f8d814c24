#pragma once
// The iSCSI regions of the converged boards the manufacturing mode touches:
// the per-port boot mode kept in the iSCSI parameters (region 0x65) and the
// erase of the iSCSI driver-use region (0x6E) with its wrappers.
#include <cstdint>

struct SDMDevice;

extern "C" {

// The port's boot mode (the high byte of its flags word at 0x3B0 + 0x400 *
// (port index - 1)): 0 with the mode; 0xFF (not configured) for a port
// index outside 1-4; a real mode above 4 reads as 4. 8, 121, 13 (region
// shorter than the four ports' words), 115 or a region read's status.
int GetiSCSIBootConfigInfo(SDMDevice* port, std::uint8_t* mode);
// Region 0x6E all 0xFF, then a 5-second wait: the write's status, or 1901,
// 286, 121, 115, a region size query's status.
int EraseiSCSIDriverUseRegion(SDMDevice* port);

int ZMFGEraseiSCSIDriverRegionK7XHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionAllK7XHBAs(int selector);
int ZMFGEraseiSCSIDriverRegionAllHBAs(int selector);

}  // extern "C"
