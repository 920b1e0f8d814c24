#pragma once
// Services of other subsystems that the target and parameter reports call,
// not built yet. Each answers its owner's "not supported".
#include <cstdint>

struct SDMDevice;
struct SDMTarget;

#include "diag/monitor/temperature.h"
#include "fabric/capabilities.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"

extern "C" {

// 0 and the target's link speed code; 235 (speed 0) below chip type 10,
// 234 no target, 230 query failed.
int GetFCTargetLinkSpeed(SDMDevice* device, SDMTarget* target, std::uint32_t* speed);

}  // extern "C"
