#pragma once
// The link speed an adapter port paces its transfers to each target at
// (iiDMA): read, set for one target, for the chosen targets, for every
// target of a port or of every port, each set speed kept in the agent
// preference files.
#include <cstdint>

struct SDMDevice;
struct SDMTarget;

extern "C" {

// The driver's status (8 without a port).
int GetFCTargetIIDMA(SDMDevice* device, SDMTarget* target, std::uint32_t* code);
// 0 and the code; 235 (code 0) below chip type 10; 234 (code 0) no target;
// 230 (code 0) read failed; 230 (code untouched) no port.
int GetFCTargetLinkSpeed(SDMDevice* device, SDMTarget* target, std::uint32_t* code);
// 0 set and recorded; 8 no port; 233 code not allowed for the family; 231
// driver refused; 237 set, but the preference file was not written.
int SetFCTargetIIDMA(SDMDevice* device, SDMTarget* target, std::uint32_t code);
// The speeds the beacon target list asks for, applied.
int SetFCTargetLinkSpeedSelectedTargets(SDMDevice* device);
int SetFCTargetLinkSpeedAllTargets(SDMDevice* device);
int SetFCTargetLinkSpeedAllTargetsAllHBAs(void);
int DisplayAllFCTargetLinkSpeedsAllHBAs(void);

}  // extern "C"

namespace zvsettings {

// The Gbps figure of a speed code in messages (0 for an unknown code).
int iidma_gbps(std::uint32_t code);
// Whether a port of this chip family may be set to the code.
bool iidma_code_allowed(int family, std::uint32_t code);

}  // namespace zvsettings
