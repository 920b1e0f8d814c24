#pragma once
// Services of units built later that the diagnostics call: the target
// lookups of the targets subsystem and the driver-version tests of the
// virtual-port subsystem. Each goes through a replaceable call so tests can
// answer for it; until its own unit is built the pending body answers "not
// supported" (no target, no count, driver not recognised).
#include <cstdint>

#include "fcmodel/devicedb.h"

namespace zvdiag {

// The discovered target of the port with that 8-byte port name, or null.
using TargetByWwpn = SDMTarget* (*)(SDMDevice* device, const std::uint8_t* wwpn);
// The number of targets discovered on the port.
using TargetCount = int (*)(SDMDevice* device);
// 1 when the driver version text is of that kind, else 0.
using DriverVersionTest = int (*)(const char* version);

// Reads the port's Ethernet MAC counter block, at most size bytes: 0, 8
// without a port, 115 out of memory, 480 when the request fails.
using XgmacStatsRead = int (*)(SDMDevice* device, void* block, std::uint32_t size);

struct Services {
  TargetByWwpn target_by_wwpn;
  TargetCount target_count;
  DriverVersionTest ioctl_module_only_driver;
  DriverVersionTest improved_inbox_phase2_driver;
  // 1 when the firmware version text reports FCoE link statistics.
  DriverVersionTest fcoe_link_stats_support;
  // 1 when the firmware version text reads the board temperature.
  DriverVersionTest firmware_temperature_read;
  XgmacStatsRead xgmac_stats;
  // 1 when the Fibre Channel library can write transceiver data.
  int (*sdm_sfp_writes)();
};

// The engine's target list (the table's defaults).
SDMTarget* listed_target_by_wwpn(SDMDevice* device, const std::uint8_t* wwpn);
int listed_target_count(SDMDevice* device);

const Services& services();
// Installs a table (null puts the default one back); returns the previous.
Services set_services(const Services* calls);

}  // namespace zvdiag

// What the diagnostics call.
SDMTarget* FindTargetInTargetListByWWPN(SDMDevice* device, const std::uint8_t* wwpn);
int GetDiscTargetCount(SDMDevice* device);
int isLinuxIOCTLModuleOnlyDriverVersion(const char* version);
int isImprovedInboxPhase2DriverVersion(const char* version);
int isFCoELinkStatsSupport(const char* version);
int isFirmwareWithTemperatureReadSupport(const char* version);
int GetLinuxXGMACStats(SDMDevice* device, void* block, std::uint32_t size);

struct StatTableEntry;
extern "C" {
// The FCoE engine's printers of one counter field and of raw bytes.
void Alder_PrintByteData(const StatTableEntry* row, const std::uint8_t* data, int size);
void Alder_PrintRawData(const StatTableEntry* row, const std::uint8_t* data);
}
