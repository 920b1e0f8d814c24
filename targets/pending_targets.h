#pragma once
// Services of other subsystems that the target and parameter reports call,
// not built yet. Each answers its owner's "not supported".
#include <cstdint>

struct SDMDevice;
struct SDMTarget;

#include "diag/monitor/temperature.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "settings/iidma.h"

extern "C" {

// Non-zero when the port's driver reports settable link speeds.
int isDriverWithSupportedSpeed(const SDMDevice* device);
int isLinux24Kernel(void);

}  // extern "C"
