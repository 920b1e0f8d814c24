#pragma once
// The targets each port discovered: lookups by port ID, port name and node
// name (the port-name lookup refreshes each target's discovered properties
// first), counts, the start-up pass over the LUN selection flags, and the
// target report in its information view (1) and link-speed view (0).
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;
struct SDMTarget;

extern "C" {

// ---- lookups: a record of the device list, or null

SDMTarget* FindTargetInTargetListByPortID(SDMDevice* device, const std::uint8_t* portId);
// Refreshes each of the first count targets before comparing; records beyond
// count are neither refreshed nor matched.
SDMTarget* FindTargetInTargetListByWWPN(SDMDevice* device, const std::uint8_t* wwpn);
SDMTarget* FindTargetInTargetListByWWNN(SDMDevice* device, const std::uint8_t* wwnn);
// The first port of the device list that has it decides.
SDMTarget* FindTargetInAllDeviceList(const std::uint8_t* wwpn);
// The match on the last port of the device list that has one.
SDMTarget* FindTarget(const std::uint8_t* wwnn, const std::uint8_t* wwpn);
// By the first 19 bytes (node name, port name, port ID) of the key.
SDMTarget* FindTargetInSpecificHBA(SDMDevice* device, const DISCTARGETPROPERTY* key);
// The first port of the list with the key's target and the given port's
// names and port ID.
SDMDevice* FindWhichHBAConnected(const SDMDevice* device, const DISCTARGETPROPERTY* key);
// The first target whose first LUN is LUN 0; a target without LUNs ends the
// search.
SDMTarget* FindFirstTargetFromDevice(SDMDevice* device);
int GetCurrentTargetID(SDMDevice* device, SDMTarget* target);
int GetDiscTargetCount(SDMDevice* device);
int GetTotalTargetCount(void);
// Every LUN's pending selection starts equal to its current one.
int CoreInitializeTargets(void);
// "Disk ", "Tape ", ... into the caller's buffer.
void GetDeviceTypeStr(const SDMTarget* target, char* buffer, int size);

// ---- reports: 0, 8 no port, 119 no target (or not online), 121 not
// supported, or in the link-speed view the link-speed query's code

int PrintSingleTargetInformation(SDMDevice* device, SDMTarget* target, int view);
int PrintATarget(SDMDevice* device, SDMTarget* target, int view);
int PrintTargetInformation(SDMDevice* device, int view);
void PrintTargetHeader(SDMDevice* device, SDMTarget* target);
int DisplayAllHBATargetInfo(int view);
int DisplayHBATargetInfoByDevWWPN(const std::uint8_t* wwpn, int view);
int DisplayHBATargetInfoByDevNum(int instance, int view);
int DisplaySingleTargetInformationByDevNumAndTargetPortID(int instance, const std::uint8_t* portId);
int DisplaySingleTargetInformationByDevNumAndTargetWWPN(int instance, const std::uint8_t* wwpn);
int DisplaySingleTargetInformationByDevWWPNAndTargetPortID(const std::uint8_t* portWwpn, const std::uint8_t* portId);
int DisplaySingleTargetInformationByDevWWPNAndTargetWWPN(const std::uint8_t* portWwpn, const std::uint8_t* wwpn);
int DisplaySpecificTargetInfo(SDMDevice* device, const std::uint8_t* key, int keyIsWwpn, int view);

}  // extern "C"

namespace zvtargets {

// Re-reads the discovered properties of the target at list position i.
SDMGT_STATUS refresh_target(SDMDevice* device, SDMTarget* target, std::uint32_t i);
// The report's inquiry and serial texts: at most n bytes, terminated.
void field_text(const void* field, std::size_t n, char* out);
// A port that has discovered at least one target.
bool has_targets(const SDMDevice* device);
// Reports that the port has no fabric attached devices.
void no_targets(const SDMDevice* device);
// Whether the reports show the target's device ID: a loop ID of 0xFF is
// none, and one a target that is not online kept is no longer its own.
bool device_id_known(const SDMTarget* target);

}  // namespace zvtargets
