#pragma once
// The discovery of a new device's targets, LUNs and failover data.
// TODO(pending): the target and LUN discovery replaces these stand-ins with
// its own calls of the same names.
#include "fcmodel/devicedb.h"

extern "C" {

int RetrieveTargetSummaryForDevice(SDMDevice* device);
int RetrievePortSummaryForDevice(SDMDevice* device);
int RetrieveTargetPersistForDevice(SDMDevice* device);
int RetrieveLunDataForTargets(SDMDevice* device);
int RetrieveTargetDataForTargets(SDMDevice* device);
int RetrievePathInfoForTargets(SDMDevice* device);

}  // extern "C"
