#pragma once
// The targets and LUNs of a port: which targets the driver reports, which
// LUNs each answers for and what they are, and what the driver's multipath
// function keeps for them.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

// ---- LUNs of one target

int RetrieveLunsForTarget(SDMDevice* device, SDMTarget* target);
// 0 when the LUN may be added; *passive is 1 when it is not ready on this
// path.
int CheckLunReady(SDMDevice* device, SDMTarget* target, std::uint16_t lunNumber, int* passive);
int CheckTargetReady(SDMDevice* device, SDMTarget* target);
int RetrieveWWULunNumberForLun(SDMDevice* device, SDMTarget* target, SDMLun* lun);
int RetrieveSerialNumberForTarget(SDMDevice* device, SDMTarget* target, SDMLun* lun);
// name holds 256 characters; callers clear it on any non-zero result.
int GetSingleTargetsOSMapping(SDMDevice* device, SDMTarget* target, std::uint16_t lunNumber, char* name);
SDMGT_STATUS SDSendScsiReadCapacityLargeCmdFC(std::int32_t handle, DESTINATIONADDRESS* address, void* answer,
                                              std::uint32_t answerSize, void* sense, std::uint32_t senseSize);
const char* GetSCSIPeripheralType(std::uint32_t type);

// ---- targets of one port

int RetrieveTargetSummaryForDevice(SDMDevice* device);
int RetrievePortSummaryForDevice(SDMDevice* device);
int RetrieveTargetPersistForDevice(SDMDevice* device);
int UpdateTargetWithOEMParameters(SDMDevice* device, SDMTarget* target);
// Keeps every beaconing target of the core list busy; the status of the last
// inquiry sent, 0 when none.
int CoreHandleTargetBeacon(void);

// ---- failover data of the port's targets and LUNs

int RetrieveLunDataForTargets(SDMDevice* device);
int RetrieveTargetDataForTargets(SDMDevice* device);
int RetrievePathInfoForTargets(SDMDevice* device);

}  // extern "C"

namespace zvfcmodel {

// The Fibre Channel library's calls that discovery makes; tests put scripted
// targets in place.
struct DiscoveryCalls {
  SDMGT_STATUS (*pass_thru)(std::int32_t handle, DESTINATIONADDRESS* address, std::uint8_t* cdb,
                            std::uint32_t cdbLength, void* request, std::uint32_t requestSize, void* answer,
                            std::uint32_t answerSize, void* sense, std::uint32_t senseSize);
  SDMGT_STATUS (*inquiry)(std::int32_t handle, DESTINATIONADDRESS* address, void* answer, std::uint32_t answerSize,
                          void* sense, std::uint32_t senseSize);
  SDMGT_STATUS (*read_capacity)(std::int32_t handle, DESTINATIONADDRESS* address, void* answer,
                                std::uint32_t answerSize, void* sense, std::uint32_t senseSize);
  SDMGT_STATUS (*report_luns)(std::int32_t handle, DESTINATIONADDRESS* address, void* answer,
                              std::uint32_t answerSize, void* sense, std::uint32_t senseSize);
  SDMGT_STATUS (*os_device_name)(std::int32_t handle, std::uint16_t targetId, std::uint16_t lun, char* name);
  SDMGT_STATUS (*disc_target)(std::int32_t handle, std::uint16_t port, std::uint32_t number, std::uint32_t type,
                              DISCTARGETPROPERTY* property);
  SDMGT_STATUS (*port_database)(std::int32_t handle, std::uint16_t mode, DEVICEINFO* info, std::uint32_t size);
};

// Installs calls (null puts the library's back); returns the previous ones.
const DiscoveryCalls* set_discovery_calls(const DiscoveryCalls* calls);
const DiscoveryCalls& discovery_calls();

// Whether the last load of the port could not read its targets (a target the
// driver counts, or a mode of its port database, was not given): its list
// may lack targets the port has, so it is no list of all of them.
bool targets_unread(const SDMDevice* device);
void note_targets_unread(const SDMDevice* device, bool unread);

}  // namespace zvfcmodel
