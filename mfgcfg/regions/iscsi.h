#pragma once
// The iSCSI regions of the converged boards the manufacturing mode touches:
// the erase of the iSCSI driver-use region (0x6E) with its wrappers.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Region 0x6E all 0xFF, then a 5-second wait: the write's status, or 1901,
// 286, 121, 115, a region size query's status.
int EraseiSCSIDriverUseRegion(SDMDevice* port);

int ZMFGEraseiSCSIDriverRegionK7XHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionHBAPort(SDMDevice* port, int selector);
int ZMFGEraseiSCSIDriverRegionAllK7XHBAs(int selector);
int ZMFGEraseiSCSIDriverRegionAllHBAs(int selector);

}  // extern "C"
