#pragma once
// Services of units built later that the adapter-port list and its texts
// call. Each goes through a replaceable call so tests can answer for it;
// until its own unit is built the pending body answers "not supported" (the
// VPD reader is built: by default it reads the port's VPD).
#include <cstdint>

#include "fcmodel/devicedb.h"

namespace zvfcmodel {

// 0 for a port name of all zero, all 0xFF or all "0" bytes, else 1.
using WwpnCheck = int (*)(const std::uint8_t* wwpn);
// A copy of the port's virtual-port record with that ID, from CoreMalloc, or
// null; the caller frees it with CoreFree.
using VPortLookup = VPORT_INFO* (*)(std::uint32_t instance, std::uint32_t vPortId);
// Bandwidth in Gb/s of a percentage of the port's line rate.
using PercentToSpeed = float (*)(std::uint16_t percent, std::uint32_t portSpeed);
using FirmwareCheck = int (*)(const char* version);
// Reads the port property afresh, updates DeviceStatus from it and returns
// its PortState (2 when the read fails).
using PortStatusRead = int (*)(SDMDevice* device);
// 0 and the VPD field with that two-letter tag in buffer, else a status.
using VpdFieldRead = int (*)(SDMDevice* device, const char* tag, char* buffer, int size);

// Each returns the previous call; null puts the pending body back.
WwpnCheck set_wwpn_check(WwpnCheck call);
VPortLookup set_vport_lookup(VPortLookup call);
PercentToSpeed set_percent_to_speed(PercentToSpeed call);
FirmwareCheck set_fec_firmware_check(FirmwareCheck call);
PortStatusRead set_port_status_read(PortStatusRead call);
VpdFieldRead set_vpd_field_read(VpdFieldRead call);

// What the list's code calls.
int IsWwpnValid(const std::uint8_t* wwpn);
VPORT_INFO* FindVPortByVPortID(std::uint32_t instance, std::uint32_t vPortId);
float PercentageToSpeed(std::uint16_t percent, std::uint32_t portSpeed);
int isFirmwareWithFECSupport(const char* version);
int GetHBADevicePortStatus(SDMDevice* device);
int retrieveSpecificVpdField(SDMDevice* device, const char* tag, char* buffer, int size);

}  // namespace zvfcmodel
