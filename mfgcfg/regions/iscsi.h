#pragma once
// The iSCSI regions of the converged boards the manufacturing mode touches:
// the erase of the iSCSI driver-use region (0x6E) with its wrappers, and the
// port's iSCSI boot mode from the parameters region (0x65).
#include <cstdint>

struct SDMDevice;

extern "C" {

// Region 0x6E all 0xFF, then a 5-second wait: the write's status, or 1901,
// 286, 121, 115, a region size query's status.
int EraseiSCSIDriverUseRegion(SDMDevice* port);

// The port's iSCSI boot mode (0 none, 1-4; modes above 4 read as 4) from
// the high byte of its boot flags in region 0x65: 0, 8, 121, 115, or a
// region query's status (the mode untouched). A port number outside 1-4
// answers 0 with mode 0xFF, "not configured".
int GetiSCSIBootConfigInfo(SDMDevice* port, std::uint8_t* mode);

int ZMFGEraseiSCSIDriverRegionK7XHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionAllK7XHBAs(int selector);
int ZMFGEraseiSCSIDriverRegionAllHBAs(int selector);

}  // extern "C"
