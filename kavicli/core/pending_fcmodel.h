#pragma once
// What the core and the device database use of the device model: the
// building of the device list, the failover calls, the HBA feature store and
// the target beacon, gathered for the core's units.
#include <cstddef>
#include <cstdint>

#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"
#include "fcmodel/stores/features.h"

extern "C" {

int CoreInitializeDevices(void);
int CoreReinitializeDevices(int reason);

}  // extern "C"
