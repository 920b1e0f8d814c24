#pragma once
// Saving what the binding commands edited in the device database (multipath
// control, binding, LUN enable bytes) as the failover driver's LUN and
// target lists, updating the lists from the driver's current data, applying
// both to every port, and replacing one target device by another.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

int SaveDeviceConfiguration(SDMDevice* device);
int SaveLinuxDeviceConfiguration(SDMDevice* device);
int UpdateDeviceConfiguration(SDMDevice* device, std::uint16_t persistent);
int CheckAndAddNewTargets(SDMDevice* device);
int ApplyDeviceConfiguration(void);
int CoreTargetDeviceReplacement(SDMDevice* device, const std::uint8_t* oldNode, const std::uint8_t* oldPort,
                                const std::uint8_t* oldPortId, const std::uint8_t* newNode,
                                const std::uint8_t* newPort, const std::uint8_t* newPortId);

}  // extern "C"
